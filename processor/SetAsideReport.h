#pragma once

#include "core/SavedTreeReader.h"

#include <juce_core/juce_core.h>

#include <vector>

// A warning told once, at start, beside the other start-up warnings: something of the user's could not
// be read and the program started without it.
struct StartUpNotice
{
    juce::String title;
    juce::String message;
};

// Tells of a file of the user's that could not be read and was set aside, in words: what it was
// ("The settings file /path"), what starts afresh for want of it, and the full path of the copy kept
// (none when it could not be kept).
StartUpNotice describeSetAside (const juce::String& what, const juce::String& startsAfresh,
                                const juce::File& keptIn);

// Tells of a settings path that the program leaves alone (findUnusableSettingsFile): what it is, why,
// and what starts afresh for the run.
StartUpNotice describeLeftAlone (const juce::String& what, const juce::String& reason,
                                 const juce::String& startsAfresh);

// The names of a saved session that held bytes that are not text and were read with U+FFFD in their place.
struct RepairedNames
{
    // The presets, as they now show, whose own name, plug-in's name or mappings' names were repaired,
    // in bank order.
    juce::StringArray presets;
    // The bank's own name.
    bool bank = false;
    // A name outside the bank (a controller's).
    bool elsewhere = false;

    bool any() const noexcept { return !presets.isEmpty() || bank || elsewhere; }
};

// Where the texts mended in reading a tree (a saved session, a bank file) lay, in the words the user knows
// them by: a preset of a bank, the bank itself, or elsewhere.
RepairedNames findRepairedNames (const juce::ValueTree& tree, const std::vector<MendedText>& mended);

// Tells of a saved session whose names were repaired, in words: what it was ("The saved session in
// /path"), where they lay, and the full path of the copy kept as it was (none when it could not be kept).
StartUpNotice describeRepairedNames (const juce::String& what, const RepairedNames& repaired,
                                     const juce::File& keptIn);

// The same for a preset bank file that was loaded, which is left as it was: "Save" asks where to save the
// bank instead of writing over it.
StartUpNotice describeRepairedBankFile (const juce::File& file, const RepairedNames& repaired);
