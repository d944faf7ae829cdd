#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <vector>

// The plug-ins the audio thread plays: the nodes of the graph that are not bypassed, handed over by
// the message thread as one set that the audio thread takes at the start of its next block. Each
// plug-in plays the block's input and MIDI on buffers of its own, made with the set, and the outputs
// are summed. The framework's graph itself is not played: it locks every node around its block,
// copies each node's MIDI into a newly allocated buffer, and resizes a buffer in the first block
// after every change of the graph.
class SoundingPlugins
{
public:
    // Room for a block's MIDI (the host's, or every note turned off) and for what a plug-in adds to it.
    static constexpr int midiBytesPerPlugin = 8192;
    // The most three-byte events that room takes: each comes with its sample position and size.
    static constexpr int maximumEventsPerBlock = midiBytesPerPlugin / (4 + 2 + 3);

    SoundingPlugins();
    ~SoundingPlugins();

    // Message thread: these nodes play from the next block on, in blocks of up to maximumBlockSize
    // samples (longer blocks are played in parts).
    void publish (const std::vector<juce::AudioProcessorGraph::Node::Ptr>& nodes, int maximumBlockSize);

    // Message thread: frees the set the audio thread let go of, and the nodes only it still held.
    void collectGarbage();

    // Message thread, while no block is played: forgets every set.
    void clear();

    // Audio thread: replaces the buffer's audio by the sum of what the sounding plug-ins make of it
    // and of the MIDI; silence when none sounds. A plug-in whose callback lock another thread holds,
    // or that is suspended, sits out the block: the audio thread never waits.
    void render (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi) noexcept;

private:
    struct Set;

    void takePublished() noexcept;
    static void renderPart (Set& set, juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi,
                            int start, int length) noexcept;

    // Handed from the message thread to the audio thread, and back once replaced.
    std::atomic<Set*> published{nullptr};
    std::atomic<Set*> retired{nullptr};
    // The audio thread's; the message thread touches it only while no block is played.
    Set* live = nullptr;

    JUCE_DECLARE_NON_COPYABLE (SoundingPlugins)
};
