#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>

// MIDI passed through from the input devices to the processor's MIDI output. Any number of MIDI
// driver threads push; the audio thread drains without locking or allocating. The queue is bounded:
// while no audio runs (device stopped) the oldest traffic is kept and newer messages are dropped.
class MidiThruQueue
{
public:
    static constexpr int capacity = 1024;
    static constexpr int maximumMessageSize = 256;
    // What one audio block forwards at most; the rest waits for the next blocks.
    static constexpr int maximumPerBlock = 128;
    // Room in a block's MIDI for what one block forwards: each event's position and size, then its bytes.
    static constexpr int bytesPerBlock = maximumPerBlock * (6 + maximumMessageSize);

    // Returns false when the message is dropped: the queue is full or the message is too long.
    bool push (const juce::MidiMessage& message);

    // Moves the queued messages, oldest first and at most maximumPerBlock, into the buffer at the
    // given sample position.
    void drainInto (juce::MidiBuffer& buffer, int samplePosition);

    int getNumQueued() const { return fifo.getNumReady(); }
    int getNumDropped() const { return dropped.load(); }

private:
    struct Slot
    {
        std::array<std::uint8_t, maximumMessageSize> bytes;
        int size = 0;
    };

    juce::AbstractFifo fifo{capacity};
    std::array<Slot, capacity> slots;
    // Serialises the producers only (several driver threads); the audio thread never takes it.
    juce::SpinLock producerLock;
    std::atomic<int> dropped{0};
};
