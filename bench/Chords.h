#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The chord the instrument benchmarks play: eight notes a minor third apart from the first, all
// struck or all released at the start of the block.
inline juce::MidiBuffer chord (int firstNote, bool on)
{
    juce::MidiBuffer midi;
    for (int i = 0; i < 8; ++i)
    {
        const auto note = firstNote + 3 * i;
        midi.addEvent (on ? juce::MidiMessage::noteOn (1, note, 0.8f) : juce::MidiMessage::noteOff (1, note),
                       0);
    }
    return midi;
}
