#pragma once

#include "instruments/plaits/Voice.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>

// One note of the synthesizer: a macro-oscillator voice under an ADSR envelope.
// Controls may be set from any thread; the audio thread picks them up at its next render.
class PlaitsVoice : public juce::MPESynthesiserVoice
{
public:
    // The controls the synthesizer writes into every voice.
    enum class Control
    {
        engine,
        attack,
        decay,
        sustain,
        release,
        harmonics,
        timbre,
        morph,
        pitchBend
    };

    PlaitsVoice();

    void setControl (Control control, float value) noexcept;

    // The synthesiser marks the key of the note playing up, down or held by a pedal.
    void setKeyState (juce::MPENote::KeyState state) noexcept { currentlyPlayingNote.keyState = state; }

    void noteStarted() override;
    void noteStopped (bool allowTailOff) override;
    void notePressureChanged() override {}
    void notePitchbendChanged() override;
    void noteTimbreChanged() override {}
    void noteKeyStateChanged() override {}
    void renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples) override;
    void renderNextBlock (juce::AudioBuffer<double>&, int, int) override {}

private:
    static constexpr float outputGain = 0.15f;
    static constexpr size_t chunkSize = plaits::Engine::maxChunkSize;

    void applyPendingControls() noexcept;

    // Written by setControl on any thread, read on the audio thread.
    std::array<std::atomic<float>, 9> pendingControls;
    std::atomic<bool> pitchBendSet{false};
    std::atomic<std::uint32_t> controlsVersion{0};
    std::uint32_t appliedVersion = 0;

    plaits::Modulations modulations;
    plaits::Patch patch;
    juce::SmoothedValue<float> attack{0.1f};
    juce::SmoothedValue<float> decay{0.1f};
    juce::SmoothedValue<float> sustain{1.0f};
    juce::SmoothedValue<float> release{0.1f};
    juce::SmoothedValue<float> harmonics{0.5f};
    juce::SmoothedValue<float> timbre{0.5f};
    juce::SmoothedValue<float> morph{0.5f};
    plaits::Voice voice;
    juce::ADSR adsr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlaitsVoice)
};
