#pragma once

#include <juce_data_structures/juce_data_structures.h>

// Writes a settings file's pending changes in the framework's XML form through the checked replacement
// of core/FileReplacement.h, and marks them saved only once they are on the disk. The framework's own
// writer takes a short write for a whole one and replaces a linked file by a regular one; its
// options for files saved here set doNotSave (settingsOptionsSavedHere). Ok when nothing is pending;
// on failure the reason in words, the file unchanged and the changes still pending.
juce::Result saveSettingsIfNeeded (juce::PropertiesFile& settings);

// The two steps of a save, for a writer that takes them apart: the text of a settings file holding these
// properties, from any thread; and writing it as the file, with its folder made where missing, on
// failure the reason in words and the file unchanged.
juce::String settingsFileText (const juce::StringPairArray& properties);
juce::Result writeSettingsFile (const juce::File& file, const juce::String& text);

// The framework's memory-block text of the bytes (MemoryBlock::toBase64Encoding: the byte count, a full
// stop, six bits a character), character for character, made in a fraction of the framework's time: a
// session's state and each of its plug-ins' is written this way at every save.
juce::String memoryBlockText (const juce::MemoryBlock& block);

// The options for a settings file saved through saveSettingsIfNeeded: the framework's own timer and
// destructor then write nothing.
juce::PropertiesFile::Options settingsOptionsSavedHere (juce::PropertiesFile::Options options);
