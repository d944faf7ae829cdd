#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// The plug-ins the audio thread plays: the nodes of the graph that are not bypassed, handed over by
// the message thread as one set that the audio thread takes at the start of its next block. Each
// plug-in plays the block's input and MIDI on buffers of its own, made with the set, and the outputs
// are summed. The framework's graph itself is not played: it locks every node around its block,
// copies each node's MIDI into a newly allocated buffer, and resizes a buffer in the first block
// after every change of the graph.
//
// A set names the plug-ins that play (the current preset's) and those that are leaving after a preset
// switch. A leaving plug-in gets no more of the block's MIDI: in its first block it hears every
// channel's pedals lifted, notes turned off and controllers put back to rest, and its sound fades out
// over fadeMs, after which it is no longer played. A plug-in that plays again while it fades comes
// back up over the same time.
class SoundingPlugins
{
public:
    // Room for a block's MIDI (the host's, or every note turned off) and for what a plug-in adds to it.
    static constexpr int midiBytesPerPlugin = 8192;
    // The most three-byte events that room takes: each comes with its sample position and size.
    static constexpr int maximumEventsPerBlock = midiBytesPerPlugin / (4 + 2 + 3);
    // Long enough not to click, short enough that the old preset is gone before the next note.
    static constexpr double fadeMs = 5.0;

    using Nodes = std::vector<juce::AudioProcessorGraph::Node::Ptr>;

    SoundingPlugins();
    ~SoundingPlugins();

    // What a leaving plug-in hears in its first block: on every channel the sustain, sostenuto and soft
    // pedals lifted, then every note turned off, then the pitch wheel centred, the mod wheel and channel
    // pressure at 0 and all controllers reset.
    static void addSilencing (juce::MidiBuffer& midi, int samplePosition);

    // Message thread: these nodes play from the next block on, in blocks of up to maximumBlockSize
    // samples (longer blocks are played in parts).
    void publish (const Nodes& playing, const Nodes& leaving, int maximumBlockSize, double sampleRate);

    // Message thread: whether the plug-ins leaving in the set published last have been silenced and
    // have faded out (true when none is leaving).
    bool hasFadedOut() const noexcept;

    // Message thread: frees the set the audio thread let go of, and the nodes only it still held.
    void collectGarbage();

    // Message thread, while no block is played: forgets every set.
    void clear();

    // Audio thread: replaces the buffer's audio by the sum of what the sounding plug-ins make of it
    // and of the MIDI; silence when none sounds. A plug-in whose callback lock another thread holds,
    // or that is suspended, sits out the block: the audio thread never waits. True when plug-ins
    // started leaving in this block.
    bool render (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi) noexcept;

private:
    struct Set;
    struct Plugin;

    void takePublished() noexcept;
    static bool renderPart (Set& set, juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi,
                            int start, int length) noexcept;
    static void addOutput (Set& set, Plugin& plugin, juce::AudioBuffer<float>& buffer, int start,
                           int length) noexcept;

    // Handed from the message thread to the audio thread, and back once replaced.
    std::atomic<Set*> published{nullptr};
    std::atomic<Set*> retired{nullptr};
    // The audio thread's; the message thread touches it only while no block is played.
    Set* live = nullptr;

    // The serial of the set published last, and of the last set whose leaving plug-ins are gone.
    std::uint64_t lastSerial = 0;
    std::atomic<std::uint64_t> fadedSerial{0};

    JUCE_DECLARE_NON_COPYABLE (SoundingPlugins)
};
