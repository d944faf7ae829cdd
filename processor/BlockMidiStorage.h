#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Storage for the MIDI of one audio block, sized on the message thread. The host's buffer borrows it
// once (a host keeps its buffer object from block to block), so that nothing the processor adds on
// the audio thread makes a buffer grow there.
class BlockMidiStorage
{
public:
    // Message thread, while no block is played: room for the host's own MIDI, every note turned off
    // and the thru MIDI of a block.
    void prepare (int bytesOfThruPerBlock);

    // Audio thread: gives the host's buffer the prepared storage, its events kept, unless it has it.
    void lendTo (juce::MidiBuffer& hostBuffer) noexcept;

private:
    static constexpr int bytesOfHostMidi = 4096;

    juce::MidiBuffer spare;
    const juce::uint8* lent = nullptr;
    bool spareIsPrepared = false;
};
