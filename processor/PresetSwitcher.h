#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

class KestrovaAudioProcessor;

// Switches the sounding plug-in to the current preset's. The message thread publishes what the switch
// needs as a snapshot; the audio thread, the only other user, silences the notes and bypasses every
// plug-in node but the current one without locking, allocating or logging.
class PresetSwitcher
{
public:
    explicit PresetSwitcher (KestrovaAudioProcessor& processor);

    // Message thread: the next audio block switches to the preset that is current now.
    void requestRepatch();

    // Audio thread: when a switch is pending, plays the block with every note turned off, switches and
    // returns true; otherwise leaves the block alone and returns false.
    bool switchIfPending (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept;

    // Message thread: logs what the last switch came to.
    void logPatchOutcome();

private:
    // What the audio thread needs to patch a preset in: the plug-in nodes and the current preset's
    // node, built on the message thread and swapped in whole.
    struct PatchSnapshot
    {
        juce::ReferenceCountedArray<juce::AudioProcessorGraph::Node> pluginNodes;
        juce::AudioProcessorGraph::Node::Ptr currentNode;
        bool currentPresetHasPlugin = false;
    };

    enum class PatchOutcome
    {
        none,
        patched,
        failed
    };

    void patchPreset() noexcept;

    KestrovaAudioProcessor& owner;
    std::unique_ptr<PatchSnapshot> patchSnapshot;
    juce::SpinLock patchSnapshotLock;
    std::atomic<PatchOutcome> patchOutcome{PatchOutcome::none};
};
