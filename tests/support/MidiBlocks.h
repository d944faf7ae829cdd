#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <initializer_list>

// Blocks of MIDI the real-time tests play, every event at the start of the block.

inline juce::MidiBuffer events (std::initializer_list<juce::MidiMessage> messages)
{
    juce::MidiBuffer midi;
    for (const auto& message : messages)
        midi.addEvent (message, 0);
    return midi;
}

// Notes a whole tone apart from C3 on channel 1, all struck or all released.
inline juce::MidiBuffer chordOf (int numNotes, bool on)
{
    juce::MidiBuffer midi;
    for (int i = 0; i < numNotes; ++i)
        midi.addEvent (on ? juce::MidiMessage::noteOn (1, 48 + 2 * i, 0.8f)
                          : juce::MidiMessage::noteOff (1, 48 + 2 * i),
                       0);
    return midi;
}
