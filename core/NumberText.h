#pragma once

#include <juce_core/juce_core.h>

// Numbers read from texts that came from outside (bank files, saved states). The leading number of
// the text is taken, as the framework's own conversion does; a text without one, or one that is not
// finite, reads 0.
float readFloat (const juce::String& text);

// A property value: numbers as they are, texts through readFloat.
float readFloat (const juce::var& value);
