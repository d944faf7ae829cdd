#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// Builds a drawable from embedded SVG text; null when the text is not an SVG document.
std::unique_ptr<juce::Drawable> loadSvg (const char* svgText);

// A copy of an embedded icon with one colour replaced; the icons are drawn in white, so callers
// pass white as from. Null when the text is not an SVG document.
std::unique_ptr<juce::Drawable> createRecolouredIcon (const char* svgText, juce::Colour from,
                                                      juce::Colour to);

// Gives a drawable button an icon in two colours: its normal image and the one under the mouse.
void setRecolouredImages (juce::DrawableButton& button, const char* svgText, juce::Colour normal,
                          juce::Colour over);

// The icon of a button in the views: drawn in the text colour, in the inactive one under the mouse.
void setIconImages (juce::DrawableButton& button, const char* svgText);

// Scales the icon to cover the area, proportions kept, then turns it about the area's centre.
// Only drawables made from SVG (composites) are drawn.
void drawIconRotated (juce::Graphics& g, const juce::Drawable* icon, juce::Rectangle<float> area,
                      float angleRadians);
