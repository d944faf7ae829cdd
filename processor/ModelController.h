#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

class KestrovaAudioProcessor;

// Keeps the model consistent as it changes: the processor's tree callbacks and command messages,
// preset stepping and selection, the fix-ups of presets that arrive, and re-channelling a preset's
// "aux_midi" when its MIDI channel changes.
class ModelController
{
public:
    explicit ModelController (KestrovaAudioProcessor& processor);

    // Appends the found controllers (kept across a restore) and two empty controller slots.
    void addDeviceLists (juce::ValueTree availableDevices);

    // The per-preset repairs of restored, loaded and new presets: duplicate ids, old synthesizer.
    void fixupPreset (juce::ValueTree preset);

    void setDefaultActiveState() const;

    void handleMessage (const juce::Message& message);
    void propertyChanged (juce::ValueTree& tree, const juce::Identifier& property);
    void childAdded (juce::ValueTree& parent, juce::ValueTree& child);
    void childRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index);
    void childOrderChanged (juce::ValueTree& parent);

    // The watched identifiers among those changed since the last push wait for the next push of the
    // current preset to the controllers; the others never cause one.
    void collectWatchedChanges();

private:
    void recordChange (const juce::Identifier& identifier);
    int getSteppedPresetIndex (const juce::ValueTree& bank, int direction) const;
    void rechannelAuxMidi (const juce::ValueTree& preset);

    KestrovaAudioProcessor& owner;
};
