#pragma once

#include "processor/WatchedChanges.h"

#include <juce_data_structures/juce_data_structures.h>

// The model: the state tree, its undo manager, the changes the controllers wait for, and the queries
// that find the current preset and bank in it. Message thread.
class ProcessorModel
{
public:
    ProcessorModel();

    // A reference, for listeners belong to a handle: those added here hear the model itself.
    juce::ValueTree& getState() noexcept { return state; }
    const juce::ValueTree& getState() const noexcept { return state; }
    juce::UndoManager& getUndoManager() noexcept { return undoManager; }
    WatchedChanges& getWatchedChanges() noexcept { return watchedChanges; }

    juce::ValueTree getDevicesTree() const;
    // The preset played and edited: the selected controller's front preset or the one its bank
    // selects, or the standalone bank's selected preset; invalid when none is selected.
    juce::ValueTree getCurrentPreset() const;
    // The bank the current preset is chosen from.
    juce::ValueTree getCurrentPresetBank() const;
    // Made on first use and kept with the state.
    juce::String getUserId();

private:
    juce::UndoManager undoManager{30000, 30};
    juce::ValueTree state;
    WatchedChanges watchedChanges;

    JUCE_DECLARE_NON_COPYABLE (ProcessorModel)
};
