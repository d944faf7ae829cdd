#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// Ten sampler voices over the three embedded drum sounds, each answering one MIDI note and playing
// at its recorded pitch there. Notes start and stop voices chosen in place, without the framework's
// lock: only the audio thread plays the sampler, and it hears nothing but notes.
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

    // Audio thread: renderNextBlock without the framework's lock; only note-ons and note-offs play.
    void render (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, int startSample,
                 int numSamples) noexcept;

    void noteOn (int midiChannel, int midiNoteNumber, float velocity) override;
    void noteOff (int midiChannel, int midiNoteNumber, float velocity, bool allowTailOff) override;

protected:
    juce::SynthesiserVoice* findFreeVoice (juce::SynthesiserSound* sound, int midiChannel, int midiNoteNumber,
                                           bool stealIfNoneAvailable) const override;
    // The framework's choice builds a list on the heap; this one picks in place, on the audio thread:
    // the oldest voice already released, else the oldest voice.
    juce::SynthesiserVoice* findVoiceToSteal (juce::SynthesiserSound* sound, int midiChannel,
                                              int midiNoteNumber) const override;

private:
    void addVoices();

    std::array<Sample, 3> samples;
    // The embedded sounds this sampler shares with the others; empty for sounds of its own.
    std::shared_ptr<const std::vector<juce::SynthesiserSound::Ptr>> sharedSounds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DrumSampler)
};
