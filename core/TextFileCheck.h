#pragma once

#include <juce_core/juce_core.h>

// Checks a text file from outside before the framework's XML reader sees it: that reader lets
// overlong UTF-8 through into strings that overrun their copies. A file whose bytes are not
// well-formed UTF-8 is renamed aside, beside itself, so that the reader starts afresh and nothing of
// the user's is lost. Returns the line to log; empty when the file is absent or well-formed.
juce::String setAsideMalformedTextFile (const juce::File& file);
