#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

// Checks a text file from outside before the framework's XML reader sees it: that reader lets
// overlong UTF-8 through into strings that overrun their copies, and loops forever on what
// parseXmlFromOutside refuses. Such a file is renamed aside, beside itself, so that the reader starts
// afresh and nothing of the user's is lost. Returns the line to log; empty when the file is absent
// or fit to read.
juce::String setAsideMalformedTextFile (const juce::File& file);

// The text of a file from outside, for a parser that reads it as it stands (an XML file the user
// picked, or one of ours that may be damaged); nothing when it cannot be read or is not well-formed.
std::optional<juce::String> readWellFormedTextFile (const juce::File& file);

// Parses XML text from outside; nothing when it is not XML. The framework's reader loops forever on a
// processing instruction inside an element that text follows, so a text with any beyond the leading
// declaration is refused; files of ours never hold one.
std::unique_ptr<juce::XmlElement> parseXmlFromOutside (const juce::String& text);
