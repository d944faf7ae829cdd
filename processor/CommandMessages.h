#pragma once

#include "core/SavedTreeReader.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <vector>

// The commands the views post to the processor; the views name them through aliases of their own.

// Asks the controller with this Bluetooth address to recentre its orientation.
struct RecenterYuvo : juce::Message
{
    explicit RecenterYuvo (juce::String bluetoothAddress)
        : address (std::move (bluetoothAddress))
    {
    }
    const juce::String address;
};

// Asks the controller with this Bluetooth address to identify itself.
struct IdentifyYuvo : juce::Message
{
    explicit IdentifyYuvo (juce::String bluetoothAddress)
        : address (std::move (bluetoothAddress))
    {
    }
    const juce::String address;
};

// Gives the current preset the plug-in of this chooser item; 0 for none.
struct AddPlugin : juce::Message
{
    explicit AddPlugin (int chosenItemId)
        : itemId (chosenItemId)
    {
    }
    const int itemId;
};

// Brings the current preset's plug-in window to the front.
struct ShowPluginWindow : juce::Message
{
};

// Replaces the current bank with this one, read from this file, once the user has confirmed; the texts
// read with U+FFFD in place of bytes that are not UTF-8 are told.
struct LoadNewPresetBank : juce::Message
{
    LoadNewPresetBank (juce::ValueTree newBank, juce::File sourceFile,
                       std::vector<MendedText> mendedTexts = {})
        : bank (std::move (newBank))
        , file (std::move (sourceFile))
        , mended (std::move (mendedTexts))
    {
    }
    const juce::ValueTree bank;
    const juce::File file;
    const std::vector<MendedText> mended;
};

// Asks where to save the current bank, then saves it.
struct ShowSaveFileDialog : juce::Message
{
};

// Steps the current bank's selection to the next preset, after the last to the first.
struct IncrementPreset : juce::Message
{
};

// Steps the current bank's selection to the previous preset, before the first to the last.
struct DecrementPreset : juce::Message
{
};

// Selects the preset at this index of the current bank.
struct SelectPreset : juce::Message
{
    explicit SelectPreset (int i)
        : index (i)
    {
    }
    const int index;
};

// Tells the window to show the model afresh (after a new bank or a restored state).
struct ResetView : juce::Message
{
};
