#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>

class KestrovaAudioProcessor;

// Switches the sounding plug-in to the current preset's. Every plug-in node stays in the graph and the
// message thread bypasses all but the current one; the audio thread never touches a plug-in's set-up.
// On a real preset switch the audio thread first plays one block that turns every note off, and the
// nodes that fall silent are bypassed only after that block, so that they hear it.
class PresetSwitcher
{
public:
    explicit PresetSwitcher (KestrovaAudioProcessor& processor);

    // Message thread: makes the preset that is current now the sounding one.
    void requestRepatch();

    // Message thread: whether blocks are being played (between prepareToPlay and releaseResources).
    void setPlaying (bool isPlaying);

    // Audio thread: after a preset switch, plays the block with every note turned off in place of its
    // own MIDI and returns true; otherwise leaves the block alone and returns false.
    bool silenceAfterSwitch (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept;

    // Message thread: bypasses the nodes of a switch once its silencing block has been played.
    void finishSwitch();

private:
    void applyBypass();
    // The nodes not bypassed are what the audio thread plays.
    void publishSoundingNodes();

    KestrovaAudioProcessor& owner;
    juce::ValueTree currentPreset;
    // An id, not a pointer: a node taken out of the graph is not kept alive here.
    juce::AudioProcessorGraph::NodeID currentNode;
    bool bypassWaitsForSilence = false;
    bool playing = false;
    std::atomic<std::uint32_t> switchesRequested{0};
    std::atomic<std::uint32_t> switchesSilenced{0};
};
