#include "instruments/PlateReverbProcessor.h"

void PlateReverbProcessor::takeTargets() noexcept
{
    size.setTargetValue (sizeTarget.load (std::memory_order_relaxed));
    diffusion.setTargetValue (diffusionTarget.load (std::memory_order_relaxed));
    decay.setTargetValue (decayTarget.load (std::memory_order_relaxed));
    modSpeed.setTargetValue (modSpeedTarget.load (std::memory_order_relaxed));
    modDepth.setTargetValue (modDepthTarget.load (std::memory_order_relaxed));
}

void PlateReverbProcessor::prepare (const juce::dsp::ProcessSpec& spec)
{
    if (spec.sampleRate <= 0.0)
        return;
    reverb.setSampleRate (spec.sampleRate);
    takeTargets();
    // The ramps count samples and each block skips its length, so they last 50 ms whatever the block size.
    const auto steps = static_cast<int> (std::floor (rampSeconds * spec.sampleRate));
    for (auto* smoothed : {&size, &diffusion, &decay, &modSpeed, &modDepth})
        smoothed->reset (steps);
}

void PlateReverbProcessor::applyControls (int numSamples) noexcept
{
    takeTargets();
    const auto freeze = freezeRequest.load (std::memory_order_relaxed);
    if (freeze != frozen)
    {
        if (freeze)
            reverb.freezeOn();
        else
            reverb.freezeOff();
        frozen = freeze;
    }

    const double s = size.skip (numSamples);
    const double v = diffusion.skip (numSamples);
    const double d = decay.skip (numSamples);
    reverb.setSize (s);
    reverb.setDecayDiffusion (0.7 * v, 0.5 * v);
    reverb.setDecay (1.0 - (1.0 - d) * (1.0 - d));
    reverb.setModulation (modSpeed.skip (numSamples), modDepth.skip (numSamples));
}

void PlateReverbProcessor::skip (int numSamples) noexcept
{
    if (numSamples <= 0)
        return;
    applyControls (numSamples);
    reverb.skip (numSamples);
}

void PlateReverbProcessor::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    juce::ScopedNoDenormals noDenormals;
    auto& block = context.getOutputBlock();
    const auto numSamples = static_cast<int> (block.getNumSamples());
    if (block.getNumChannels() == 0 || numSamples == 0)
        return;

    applyControls (numSamples);

    // A mono block feeds both inputs and takes the left output.
    auto* left = block.getChannelPointer (0);
    auto* right = block.getNumChannels() > 1 ? block.getChannelPointer (1) : nullptr;
    for (int i = 0; i < numSamples; ++i)
    {
        double outLeft, outRight;
        reverb.process (inputGain * left[i], inputGain * (right != nullptr ? right[i] : left[i]), outLeft,
                        outRight);
        left[i] = static_cast<float> (outLeft);
        if (right != nullptr)
            right[i] = static_cast<float> (outRight);
    }
}
