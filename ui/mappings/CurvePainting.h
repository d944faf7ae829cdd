#pragma once

#include <juce_graphics/juce_graphics.h>

// Painting helpers the response curve and the vibrato string share.

// Lines every width/divisions in both directions, both spaced by the width; the line at or past
// the width is drawn too. Nothing for an area without width.
void drawCurveGrid (juce::Graphics& g, juce::Rectangle<float> area, int divisions);

// A normalised point (y growing upwards) in the area, and back (not limited).
juce::Point<float> normalisedToPixel (juce::Point<float> point, juce::Rectangle<float> area);
juce::Point<float> pixelToNormalised (juce::Point<float> pixel, juce::Rectangle<float> area);

// A disc of the radius around the centre, filled or outlined 1 px.
void drawCurvePoint (juce::Graphics& g, juce::Point<float> centre, float radius, bool filled);
