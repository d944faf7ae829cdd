#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <vector>

// Walks the held keys in one of four patterns over up to three octaves, one note per step, and
// replaces the block's MIDI with its own notes while it is on. The setters may be called from any
// thread; process runs on the audio thread.
class Arpeggiator
{
public:
    enum Mode
    {
        up = 0,
        down = 1,
        upDown = 2,
        asPlayed = 3
    };

    Arpeggiator();

    void setMode (float value) noexcept;
    void setRange (float value) noexcept;
    void setRate (float value) noexcept;
    void setOn (float value) noexcept;

    void prepare (double sampleRate);
    void process (juce::MidiBuffer& midi, int numSamples);

    // Samples per step; 0 before prepare.
    int stepLength() const noexcept;

private:
    static constexpr int noNote = -1;

    void trackKeys (const juce::MidiBuffer& midi);
    void step (juce::MidiBuffer& midi, int offset);
    void advance (int numKeys, int currentMode, int currentRange) noexcept;

    int position = 0;
    int soundingNote = noNote;
    int time = 0;
    // In ascending order. Vectors, since a framework array gives memory back (reallocates) as keys
    // are released, and this runs on the audio thread.
    std::vector<int> heldKeys;
    std::vector<int> asPlayedKeys;
    bool upwards = true;
    std::atomic<int> mode{up};
    std::atomic<bool> modeChanged{false};
    std::atomic<bool> on{false};
    std::atomic<bool> restrikeRequest{false};
    int octave = 0;
    std::atomic<float> rate{0.1f};
    std::atomic<int> range{1};
    float sampleRate = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Arpeggiator)
};
