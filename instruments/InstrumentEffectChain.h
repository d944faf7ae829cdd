#pragma once

#include "instruments/Overdrive.h"
#include "instruments/PlateReverbProcessor.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>

// The chain both instruments run after their sound source: drive stage, high-pass then low-pass
// ladder filter on one cutoff knob, a send to the plate reverb and a tanh output shaper.
// Once its input has been silent and its output inaudible for long enough that neither the filters
// nor the reverb hold anything, and from its preparation on, it rests: it writes silence and only
// keeps its controls moving, until sound comes in.
// The setters may be called from any thread: they only store atomics (the reverb's own setters
// likewise), which the audio thread takes at the start of its next block.
class InstrumentEffectChain
{
public:
    static constexpr float openLowPassHz = 14000.0f;
    static constexpr float openHighPassHz = 100.0f;
    // -120 dBFS: below anything audible.
    static constexpr float inaudibleLevel = 1.0e-6f;
    // Longer than the reverb's slowest round trip (its largest size, about 2.9 s), so that whatever
    // the tank still held has come out at the taps.
    static constexpr double settleSeconds = 4.0;

    InstrumentEffectChain();

    // 100 Hz to 14 kHz over 0 to 1, rising with the 2.5th power.
    static float cutoffHz (float proportion) noexcept;

    // Below 0.5 the knob closes the low-pass, from 0.5 up it raises the high-pass; the other
    // filter goes back open, so one knob never leaves both filters closed.
    void setCutoff (float value) noexcept;
    void setResonance (float value) noexcept { resonance.store (value); }
    // The drive parameter's cube, so the lower half of the knob stays gentle.
    void setDrive (float value) noexcept { driveTarget.store (value * value * value); }
    void setSend (float value) noexcept { sendTarget.store (value); }
    PlateReverbProcessor& getReverb() noexcept { return reverbChain.get<0>(); }

    // Sizes everything for blocks of up to maxBlockSize and applies the knobs' current values.
    void prepare (double sampleRate, int maxBlockSize, float cutoff, float resonanceValue, float drive,
                  float send);
    // Runs the chain in place over the first two channels.
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    float getLowPassHz() const noexcept { return lowPassHz.load(); }
    float getHighPassHz() const noexcept { return highPassHz.load(); }
    const Overdrive& getOverdrive() const noexcept { return overdrive; }
    // Whether the last block was silence written without running the chain.
    bool isResting() const noexcept { return resting; }

private:
    using Filter = juce::dsp::LadderFilter<float>;
    using Shaper = juce::dsp::WaveShaper<float, float (*) (float)>;

    void takeSettings() noexcept;
    void processRange (juce::AudioBuffer<float>& buffer, int start, int count) noexcept;
    void rest (int numSamples) noexcept;

    Overdrive overdrive;
    juce::dsp::ProcessorChain<Filter, Filter> filters;
    juce::dsp::ProcessorChain<PlateReverbProcessor> reverbChain;
    juce::dsp::ProcessorChain<Shaper> shaper;
    juce::AudioBuffer<float> sendBuffer;
    juce::SmoothedValue<float> driveSmoother{0.0f};
    juce::SmoothedValue<float> sendSmoother{0.0f};
    int quietSamples = 0;
    int settleSamples = 0;
    bool resting = false;

    std::atomic<float> lowPassHz{openLowPassHz};
    std::atomic<float> highPassHz{openHighPassHz};
    std::atomic<float> resonance{0.0f};
    std::atomic<float> driveTarget{0.0f};
    std::atomic<float> sendTarget{0.0f};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstrumentEffectChain)
};
