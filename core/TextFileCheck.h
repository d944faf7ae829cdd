#pragma once

#include "core/MendedXmlText.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

// A settings file that could not be read: where it was, and where it is kept (nowhere when it could not
// be moved).
struct SetAsideFile
{
    juce::File file;
    juce::File keptIn;

    // The line to log.
    juce::String describe() const;
};

// Checks a settings file before the framework reads it, and writes it back, on its own. Set aside is
// what that framework cannot take and its writer never produces: text that is not well-formed UTF-8
// (its reader lets overlong forms through into strings that overrun their copies), XML that is not fit
// for its reader (isXmlFitToParse), text beside an element (its single-line writer then streams a
// null pointer), anything but named VALUE elements in the file (a damaged tag would drop its setting
// in silence), anything but one element or a "val" attribute in a VALUE, and a value that would do
// any of this once the framework parses it again at the next save. The file is renamed aside, beside
// itself, so that the framework starts afresh and nothing of the user's is lost. An empty file is a
// fresh one. Nothing when the file is absent, fit to read, or unusable (findUnusableSettingsFile).
std::optional<SetAsideFile> setAsideMalformedSettingsFile (const juce::File& file);

// Why a settings path cannot be used at all, read or written: it is not a regular file (a pipe would
// stop the start waiting for a writer; a folder or a device is nothing of ours) or it cannot be read (its
// permissions). Such a path is told and left alone, never opened and never set aside as damaged; the
// settings then live in memory for the run. Nothing when it is absent or usable.
std::optional<juce::String> findUnusableSettingsFile (const juce::File& file);

// The text of a file from outside, for a parser that reads it as it stands (an XML file the user
// picked, or one of ours that may be damaged); nothing when it cannot be read or is not well-formed.
std::optional<juce::String> readWellFormedTextFile (const juce::File& file);

// The text of an XML file from outside whose attribute values may hold bytes that are not UTF-8, mended
// (mendXmlAttributeValues); nothing when it cannot be read or is not text.
std::optional<MendedXmlText> readXmlFileMendingValues (const juce::File& file);

// Parses XML text from outside; nothing when it is not XML fit for the framework's reader
// (isXmlFitToParse): refused whole, never read in part.
std::unique_ptr<juce::XmlElement> parseXmlFromOutside (const juce::String& text);

// The same for the bytes of a document (a feed), which must be well-formed UTF-8 first.
std::unique_ptr<juce::XmlElement> parseXmlBytesFromOutside (const juce::MemoryBlock& bytes);

// An XML-valued setting, read through parseXmlFromOutside in place of the framework's own reader;
// nothing when the setting is absent or refused, so that its user falls back to its defaults.
std::unique_ptr<juce::XmlElement> readXmlSetting (const juce::PropertySet& settings, const juce::String& key);
