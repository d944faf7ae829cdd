#pragma once

#include <juce_core/juce_core.h>

// Numbers read from texts that came from outside (bank files, saved states). The leading number of
// the text is taken, as the framework's own conversion does; a text without one, or one that is not
// finite, reads 0.
float readFloat (const juce::String& text);

// A property value: numbers as they are, texts through readFloat.
float readFloat (const juce::var& value);

// An integer property of a tree from outside. The framework's own conversion is undefined for a
// double beyond the range of int (a saved 1e300) and for the text of the smallest int; here a number
// truncated toward zero counts when it fits, a text by its leading integer, and anything else (a
// missing property, no number, infinity, a number out of range) reads `fallback`.
int readInt (const juce::var& value, int fallback = 0);

// The leading integer of a text, after white space; `fallback` when there is none or it does not fit.
int readInt (const juce::String& text, int fallback = 0);
