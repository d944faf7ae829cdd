#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <cstdint>

// Ten sampler voices over the three embedded drum sounds, each answering one MIDI note and playing
// at its recorded pitch there.
class DrumSampler : public juce::Synthesiser
{
public:
    struct Sample
    {
        int note;
        std::uint64_t size;
        const void* data;
    };

    static constexpr int numVoicesToCreate = 10;
    static constexpr int kickNote = 36;
    static constexpr int snareNote = 37;
    static constexpr int hihatClosedNote = 38;

    DrumSampler();
    // Sounds whose bytes no format can read are left out; the other sounds still play.
    explicit DrumSampler (const std::array<Sample, 3>& samples);
    ~DrumSampler() override;

    static std::array<Sample, 3> getEmbeddedSamples();

protected:
    // The framework's choice builds a list on the heap; this one picks in place, on the audio thread:
    // the oldest voice already released, else the oldest voice.
    juce::SynthesiserVoice* findVoiceToSteal (juce::SynthesiserSound* sound, int midiChannel,
                                              int midiNoteNumber) const override;

private:
    std::array<Sample, 3> samples;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DrumSampler)
};
