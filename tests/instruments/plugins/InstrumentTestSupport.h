#pragma once

#include "instruments/plugins/DrumyuvoProcessor.h"
#include "instruments/plugins/SynthyuvoProcessor.h"

#include <vector>

namespace instrument_test
{
inline juce::RangedAudioParameter& parameter (juce::AudioProcessorValueTreeState& state,
                                              const juce::String& id)
{
    auto* found = state.getParameter (id);
    jassert (found != nullptr);
    return *found;
}

// Sets a value in range units the way the editor does, notifying the host and the state.
inline void setNotifying (juce::AudioProcessorValueTreeState& state, const juce::String& id, float value)
{
    auto& p = parameter (state, id);
    p.setValueNotifyingHost (p.convertTo0to1 (value));
}

// Sets a value in range units the way a gesture mapping does: plain setValue, nobody notified.
inline void setPlain (juce::AudioProcessorValueTreeState& state, const juce::String& id, float value)
{
    auto& p = parameter (state, id);
    p.setValue (p.convertTo0to1 (value));
}

inline float valueOf (juce::AudioProcessorValueTreeState& state, const juce::String& id)
{
    return state.getRawParameterValue (id)->load();
}

// Renders whole blocks with the MIDI at the start of the first; returns both channels appended.
struct Rendered
{
    std::vector<float> left, right;
};

inline Rendered render (juce::AudioProcessor& processor, int numSamples, int blockSize,
                        const juce::MidiBuffer& midi = {})
{
    Rendered out;
    juce::AudioBuffer<float> buffer (2, blockSize);
    auto pending = midi;
    for (int done = 0; done < numSamples; done += blockSize)
    {
        processor.processBlock (buffer, pending);
        pending.clear();
        out.left.insert (out.left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
        out.right.insert (out.right.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + blockSize);
    }
    return out;
}

inline juce::MidiBuffer notesOn (std::initializer_list<int> notes)
{
    juce::MidiBuffer midi;
    for (auto note : notes)
        midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);
    return midi;
}

inline juce::MidiBuffer notesOff (std::initializer_list<int> notes)
{
    juce::MidiBuffer midi;
    for (auto note : notes)
        midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);
    return midi;
}

inline std::vector<float> values (juce::AudioProcessor& processor)
{
    std::vector<float> result;
    for (auto* p : processor.getParameters())
        result.push_back (dynamic_cast<juce::RangedAudioParameter&> (*p).convertFrom0to1 (p->getValue()));
    return result;
}

inline juce::MemoryBlock stateOf (juce::AudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

inline void restore (juce::AudioProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}
} // namespace instrument_test
