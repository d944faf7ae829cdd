#include "instruments/InstrumentEffectChain.h"

namespace
{
constexpr int highPass = 0;
constexpr int lowPass = 1;

float hyperbolicTangent (float x)
{
    return std::tanh (x);
}

float peakOf (const juce::AudioBuffer<float>& buffer) noexcept
{
    return juce::jmax (buffer.getMagnitude (0, 0, buffer.getNumSamples()),
                       buffer.getMagnitude (1, 0, buffer.getNumSamples()));
}
} // namespace

InstrumentEffectChain::InstrumentEffectChain()
{
    shaper.get<0>().functionToUse = hyperbolicTangent;
}

float InstrumentEffectChain::cutoffHz (float proportion) noexcept
{
    const auto p = juce::jlimit (0.0f, 1.0f, proportion);
    return openHighPassHz + (openLowPassHz - openHighPassHz) * std::pow (p, 2.5f);
}

void InstrumentEffectChain::setCutoff (float value) noexcept
{
    if (value < 0.5f)
    {
        lowPassHz.store (cutoffHz (value / 0.5f));
        highPassHz.store (openHighPassHz);
    }
    else
    {
        highPassHz.store (cutoffHz ((value - 0.5f) / 0.5f));
        lowPassHz.store (openLowPassHz);
    }
}

void InstrumentEffectChain::prepare (double sampleRate, int maxBlockSize, float cutoff, float resonanceValue,
                                     float drive, float send)
{
    maxBlockSize = juce::jmax (1, maxBlockSize);
    sendBuffer.setSize (2, maxBlockSize);
    sendBuffer.clear();

    // The smoothers step once per block: their ramp lasts the whole blocks that fit in 0.1 ms.
    const auto rampSteps = static_cast<int> (std::floor (sampleRate / maxBlockSize * 0.0001));
    driveSmoother.reset (rampSteps);
    sendSmoother.reset (rampSteps);

    filters.get<lowPass>().setMode (juce::dsp::LadderFilterMode::LPF12);
    filters.get<highPass>().setMode (juce::dsp::LadderFilterMode::HPF12);

    const juce::dsp::ProcessSpec spec{sampleRate, static_cast<juce::uint32> (maxBlockSize), 2};
    reverbChain.prepare (spec);
    filters.get<highPass>().prepare (spec);
    filters.get<lowPass>().prepare (spec);

    setSend (send);
    setDrive (drive);
    setResonance (resonanceValue);
    setCutoff (cutoff);
    takeSettings();
    driveSmoother.setCurrentAndTargetValue (driveTarget.load());
    sendSmoother.setCurrentAndTargetValue (sendTarget.load());

    // Prepared, the filters and the tank hold nothing: an instrument that never plays never writes
    // its tank.
    settleSamples = static_cast<int> (std::ceil (settleSeconds * sampleRate));
    quietSamples = settleSamples;
    resting = false;
}

void InstrumentEffectChain::takeSettings() noexcept
{
    auto& lowPassFilter = filters.get<lowPass>();
    auto& highPassFilter = filters.get<highPass>();
    lowPassFilter.setCutoffFrequencyHz (lowPassHz.load (std::memory_order_relaxed));
    highPassFilter.setCutoffFrequencyHz (highPassHz.load (std::memory_order_relaxed));
    const auto r = juce::jlimit (0.0f, 1.0f, resonance.load (std::memory_order_relaxed));
    lowPassFilter.setResonance (r);
    highPassFilter.setResonance (r);
    driveSmoother.setTargetValue (driveTarget.load (std::memory_order_relaxed));
    sendSmoother.setTargetValue (sendTarget.load (std::memory_order_relaxed));
}

void InstrumentEffectChain::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto capacity = sendBuffer.getNumSamples();
    if (buffer.getNumChannels() < 2 || capacity == 0)
        return;

    takeSettings();
    const auto numSamples = buffer.getNumSamples();
    resting = quietSamples >= settleSamples && peakOf (buffer) == 0.0f;
    if (resting)
    {
        // The buffer already holds the silence the chain would have made of it.
        rest (numSamples);
        return;
    }

    // A block longer than prepared runs in prepared-size slices rather than growing the send buffer.
    for (int start = 0; start < numSamples; start += capacity)
        processRange (buffer, start, juce::jmin (capacity, numSamples - start));

    quietSamples =
        peakOf (buffer) < inaudibleLevel ? juce::jmin (settleSamples, quietSamples + numSamples) : 0;
}

void InstrumentEffectChain::rest (int numSamples) noexcept
{
    // The controls move on as if the silence had run through: ramps end on time and the first sound
    // after the rest meets the filters and gains where they would stand.
    const auto slices = (numSamples + sendBuffer.getNumSamples() - 1) / sendBuffer.getNumSamples();
    overdrive.settle (driveSmoother.skip (slices));
    sendSmoother.skip (slices);
    filters.get<highPass>().reset();
    filters.get<lowPass>().reset();
    reverbChain.get<0>().skip (numSamples);
}

void InstrumentEffectChain::processRange (juce::AudioBuffer<float>& buffer, int start, int count) noexcept
{
    const auto d = driveSmoother.getNextValue();
    overdrive.process (buffer.getWritePointer (0, start), count, d);
    overdrive.process (buffer.getWritePointer (1, start), count, d);

    auto block = juce::dsp::AudioBlock<float> (buffer).getSubsetChannelBlock (0, 2).getSubBlock (
        static_cast<size_t> (start), static_cast<size_t> (count));
    filters.process (juce::dsp::ProcessContextReplacing<float> (block));

    const auto send = sendSmoother.getNextValue();
    for (int channel = 0; channel < 2; ++channel)
        sendBuffer.copyFrom (channel, 0, buffer, channel, start, count);
    sendBuffer.applyGain (0, count, send);

    auto sendBlock = juce::dsp::AudioBlock<float> (sendBuffer).getSubBlock (0, static_cast<size_t> (count));
    reverbChain.process (juce::dsp::ProcessContextReplacing<float> (sendBlock));

    for (int channel = 0; channel < 2; ++channel)
        buffer.addFrom (channel, start, sendBuffer, channel, 0, count);

    shaper.process (juce::dsp::ProcessContextReplacing<float> (block));
}
