#include "instruments/PlateReverbProcessor.h"
#include "tests/instruments/AudioMeasure.h"

#include <gtest/gtest.h>

namespace
{
// Feeds an impulse at sample 0 (both channels), then silence; returns the left output.
std::vector<float> impulseResponse (PlateReverbProcessor& reverb, int numSamples, int blockSize = 512)
{
    std::vector<float> left;
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int done = 0; done < numSamples; done += blockSize)
    {
        buffer.clear();
        if (done == 0)
        {
            buffer.setSample (0, 0, 1.0f);
            buffer.setSample (1, 0, 1.0f);
        }
        juce::dsp::AudioBlock<float> block (buffer);
        reverb.process (juce::dsp::ProcessContextReplacing<float> (block));
        left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
    }
    return left;
}

void prepare (PlateReverbProcessor& reverb, double sampleRate, int blockSize = 512)
{
    reverb.prepare ({sampleRate, static_cast<juce::uint32> (blockSize), 2});
}
} // namespace

TEST (PlateReverb, FirstTapArrivesAfterTheScaledTapLength)
{
    for (const double sampleRate : {44100.0, 48000.0, 96000.0})
    {
        PlateReverbProcessor reverb;
        prepare (reverb, sampleRate);
        const auto out = impulseResponse (reverb, 2048);
        const auto tap = static_cast<size_t> (266.0 * sampleRate / 29761.0);
        ASSERT_EQ (tap, static_cast<size_t> (reverb.getTank().scaledTap (0)));

        // The tap reads the entry written tap samples before the next write, so it lands one sample early.
        const auto arrival = tap - 1;
        float before = 0.0f;
        for (size_t i = arrival - 50; i < arrival; ++i)
            before = std::max (before, std::abs (out[i]));
        EXPECT_GT (std::abs (out[arrival]), 10.0f * before) << sampleRate;
    }
    PlateReverbProcessor reverb;
    prepare (reverb, 48000.0);
    EXPECT_EQ (reverb.getTank().scaledTap (0), 429);
}

TEST (PlateReverb, LowerDecayGivesAShorterTail)
{
    std::vector<double> lateLevels;
    for (const float decay : {0.2f, 0.5f, 0.8f})
    {
        PlateReverbProcessor reverb;
        reverb.setDecay (decay);
        reverb.setSize (1.0f);
        prepare (reverb, 48000.0);
        const auto out = impulseResponse (reverb, 96000);
        lateLevels.push_back (audio_measure::rms (out, 48000, 96000));
    }
    EXPECT_LT (lateLevels[0], lateLevels[1] * 0.5);
    EXPECT_LT (lateLevels[1], lateLevels[2] * 0.5);
}

TEST (PlateReverb, FreezeHoldsTheTailAndReleasingItLetsItDecay)
{
    PlateReverbProcessor reverb;
    reverb.setDecay (0.1f);
    reverb.setSize (1.0f);
    prepare (reverb, 48000.0);
    impulseResponse (reverb, 2048);
    reverb.setFreeze (1.0f);
    const auto frozen = impulseResponse (reverb, 72000);
    const auto early = audio_measure::rms (frozen, 12000, 24000);
    const auto late = audio_measure::rms (frozen, 60000, 72000);
    EXPECT_GT (early, 1.0e-4);
    EXPECT_GT (late, 0.5 * early);
    EXPECT_EQ (reverb.getTank().getDecayInUse(), 1.0);

    reverb.setFreeze (0.999f); // anything but exactly 1 is off
    const auto thawed = impulseResponse (reverb, 96000);
    EXPECT_LT (audio_measure::rms (thawed, 72000, 96000), 0.01 * early);
}

TEST (PlateReverb, ControlsGlideOverFiftyMillisecondsWhateverTheBlockSize)
{
    for (const int blockSize : {32, 128, 512})
    {
        PlateReverbProcessor reverb;
        reverb.setDecay (0.1f);
        prepare (reverb, 48000.0, blockSize);
        impulseResponse (reverb, blockSize, blockSize);
        EXPECT_NEAR (reverb.getTank().getDecayInUse(), 0.19, 1.0e-6);

        reverb.setDecay (0.9999f);
        impulseResponse (reverb, 1200, blockSize);
        const auto halfWay = reverb.getTank().getDecayInUse();
        EXPECT_GT (halfWay, 0.3) << blockSize;
        EXPECT_LT (halfWay, 0.99) << blockSize;
        impulseResponse (reverb, 1200 + blockSize, blockSize);
        EXPECT_NEAR (reverb.getTank().getDecayInUse(), 0.99999999, 1.0e-6) << blockSize;
    }
}

TEST (PlateReverb, AMinuteOfSilenceLeavesNoDenormalsOrNaN)
{
    PlateReverbProcessor reverb;
    reverb.setDecay (0.9999f);
    reverb.setModDepth (16.0f);
    reverb.setModSpeed (10.0f);
    reverb.setSize (4.0f);
    // The tank scales with the rate, so a low rate decays just as far in a minute at a third of the cost.
    prepare (reverb, 16000.0);
    const auto out = impulseResponse (reverb, 16000 * 60, 2048);
    for (const auto sample : out)
        ASSERT_TRUE (audio_measure::isCleanSample (sample));
    EXPECT_LT (audio_measure::rms (out, out.size() - 16000, out.size()), 1.0);
}

// A device that comes back, at its old rate or another, finds the tank silent: nothing of the tail
// from before rings on.
TEST (PlateReverb, PreparedAgainItStartsSilent)
{
    for (const double rate : {48000.0, 44100.0})
    {
        SCOPED_TRACE (rate);
        PlateReverbProcessor reverb;
        prepare (reverb, 48000.0);
        const auto tail = impulseResponse (reverb, 24000);
        ASSERT_GT (audio_measure::rms (tail, 12000, 24000), 1.0e-4);

        prepare (reverb, rate);
        std::vector<float> after;
        juce::AudioBuffer<float> buffer (2, 512);
        for (int done = 0; done < 48000; done += 512)
        {
            buffer.clear();
            juce::dsp::AudioBlock<float> block (buffer);
            reverb.process (juce::dsp::ProcessContextReplacing<float> (block));
            after.insert (after.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 512);
        }
        EXPECT_EQ (audio_measure::rms (after, 0, after.size()), 0.0);
    }
}

// Each line holds the longest delay the controls reach at the running rate, not many times more: an
// instrument's memory is mostly its reverb.
TEST (PlateReverb, LinesHoldTheLargestSizeAtTheRunningRateAndLittleMore)
{
    for (const auto rate : {22050.0, 48000.0, 192000.0})
    {
        PlateReverbProcessor reverb;
        prepare (reverb, rate);
        const auto longest = 4.0 * 4453.0 * rate / 29761.0;
        EXPECT_GT (static_cast<double> (reverb.getTank().leftDelay1Capacity()), longest) << rate;
        EXPECT_LT (static_cast<double> (reverb.getTank().leftDelay1Capacity()), longest + 8.0) << rate;
    }
}

TEST (PlateReverb, LargestSizeAtHighRatesFitsItsBuffers)
{
    PlateReverbProcessor reverb;
    reverb.setSize (4.0f);
    prepare (reverb, 96000.0);
    EXPECT_GT (reverb.getTank().leftDelay1Capacity(), static_cast<size_t> (4.0 * 4453.0 * 96000.0 / 29761.0));
    const auto out = impulseResponse (reverb, 96000);
    // The first echo of left delay 1 comes back after its whole length.
    EXPECT_GT (audio_measure::rms (out, 60000, 96000), 1.0e-5);
}
