#pragma once

#include "instruments/PlateReverb.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>

// The plate reverb with its smoothed controls and freeze, shaped to sit in a juce::dsp::ProcessorChain.
// The setters may be called from any thread; the audio thread picks the values up at its next block.
class PlateReverbProcessor
{
public:
    PlateReverbProcessor() = default;

    void setSize (float value) noexcept { sizeTarget.store (value); }
    void setDiffusion (float value) noexcept { diffusionTarget.store (value); }
    void setDecay (float value) noexcept { decayTarget.store (value); }
    void setModSpeed (float value) noexcept { modSpeedTarget.store (value); }
    // The control runs 0 to 16: the parameter value 0 to 1 times 16.
    void setModDepth (float value) noexcept { modDepthTarget.store (value); }
    // Freeze is on only for exactly 1.0, the value a switched-on parameter sends.
    void setFreeze (float value) noexcept { freezeRequest.store (value == 1.0f); }

    void prepare (const juce::dsp::ProcessSpec& spec);
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;
    // Takes the controls as a block of numSamples would, without running the tank: while it holds
    // nothing audible and is fed silence.
    void skip (int numSamples) noexcept;
    void reset() noexcept { reverb.clear(); }

    const PlateReverb& getTank() const noexcept { return reverb; }

private:
    static constexpr double inputGain = 0.125893; // -18 dB
    static constexpr double rampSeconds = 0.05;

    void takeTargets() noexcept;
    void applyControls (int numSamples) noexcept;

    std::atomic<float> sizeTarget{2.0f};
    std::atomic<float> diffusionTarget{1.0f};
    std::atomic<float> decayTarget{0.2f};
    std::atomic<float> modSpeedTarget{0.0f};
    std::atomic<float> modDepthTarget{0.0f};
    std::atomic<bool> freezeRequest{false};

    juce::SmoothedValue<float> size{2.0f};
    juce::SmoothedValue<float> diffusion{1.0f};
    juce::SmoothedValue<float> decay{0.2f};
    juce::SmoothedValue<float> modSpeed{0.0f};
    juce::SmoothedValue<float> modDepth{0.0f};
    bool frozen = false;
    PlateReverb reverb;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlateReverbProcessor)
};
