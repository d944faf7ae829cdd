#include "tests/instruments/AudioMeasure.h"
#include "tests/instruments/plugins/InstrumentTestSupport.h"

#include <gtest/gtest.h>

using namespace instrument_test;
namespace am = audio_measure;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

class SynthyuvoProcessorTest : public ::testing::Test
{
protected:
    void SetUp() override { synth.prepareToPlay (sampleRate, blockSize); }

    void set (const char* id, float value) { setNotifying (synth.parameters, id, value); }
    Rendered play (int samples, const juce::MidiBuffer& midi = {})
    {
        return render (synth, samples, blockSize, midi);
    }

    // Summed magnitude of the harmonics of f0 inside [low, high).
    static double harmonicsBetween (const std::vector<float>& x, double f0, double low, double high)
    {
        double sum = 0.0;
        for (double f = f0; f < high; f += f0)
            if (f >= low)
                sum += am::magnitudeAt (x, x.size() - 8192, 8192, f, sampleRate);
        return sum;
    }

    static double decibels (double ratio) { return 20.0 * std::log10 (ratio); }

    SynthyuvoProcessor synth{SynthyuvoProcessor::getPluginDescription()};
};
} // namespace

TEST_F (SynthyuvoProcessorTest, PlaysANoteAtItsPitchThroughTheChain)
{
    const auto out = play (24576, notesOn ({69}));
    const std::vector<float> tail (out.left.end() - 8192, out.left.end());
    const auto period = am::periodBetween (tail, 80, 140);
    ASSERT_GT (period, 0.0);
    EXPECT_NEAR (am::centsBetween (sampleRate / period, 440.0), 0.0, 5.0);
    EXPECT_GT (am::rms (tail, 0, tail.size()), 1.0e-3);
}

TEST_F (SynthyuvoProcessorTest, DriveZeroSilences)
{
    set ("drive", 0.0f);
    const auto out = play (8192, notesOn ({60, 64, 67}));
    for (auto x : out.left)
        ASSERT_EQ (x, 0.0f);
}

TEST_F (SynthyuvoProcessorTest, CutoffClosesTheLowPassBelowTheMiddleAndRaisesTheHighPassAbove)
{
    const auto renderAt = [this] (float cutoff, int note)
    {
        SynthyuvoProcessor fresh (SynthyuvoProcessor::getPluginDescription());
        fresh.prepareToPlay (sampleRate, blockSize);
        setNotifying (fresh.parameters, "cutoff", cutoff);
        return render (fresh, 24576, blockSize, notesOn ({note})).left;
    };

    const auto open = renderAt (0.49f, 69);
    const auto closed = renderAt (0.25f, 69);
    EXPECT_GE (decibels (harmonicsBetween (open, 440.0, 10000.0, 20000.0) /
                         harmonicsBetween (closed, 440.0, 10000.0, 20000.0)),
               20.0);

    const auto low = renderAt (0.49f, 45);
    const auto raised = renderAt (0.75f, 45);
    EXPECT_GE (decibels (harmonicsBetween (low, 110.0, 100.0, 120.0) /
                         harmonicsBetween (raised, 110.0, 100.0, 120.0)),
               20.0);
}

TEST_F (SynthyuvoProcessorTest, AJumpAcrossTheMiddleSoundsLikeASlowSweep)
{
    const auto levelAfter = [this] (const std::vector<float>& path)
    {
        SynthyuvoProcessor fresh (SynthyuvoProcessor::getPluginDescription());
        fresh.prepareToPlay (sampleRate, blockSize);
        render (fresh, blockSize, blockSize, notesOn ({57}));
        for (auto value : path)
        {
            setNotifying (fresh.parameters, "cutoff", value);
            render (fresh, blockSize, blockSize);
        }
        const auto out = render (fresh, 12288, blockSize).left;
        return am::rms (out, 4096, out.size());
    };

    std::vector<float> sweep;
    for (int i = 20; i <= 80; ++i)
        sweep.push_back (0.01f * static_cast<float> (i));
    const auto jumped = levelAfter ({0.2f, 0.8f});
    const auto swept = levelAfter (sweep);
    ASSERT_GT (swept, 1.0e-4);
    EXPECT_NEAR (decibels (jumped / swept), 0.0, 1.0);
}

TEST_F (SynthyuvoProcessorTest, SendLeavesATailThatFreezeHolds)
{
    set ("release", 0.01f);
    const auto tailAfterRelease = [this] (float send, bool freeze)
    {
        SynthyuvoProcessor fresh (SynthyuvoProcessor::getPluginDescription());
        fresh.prepareToPlay (sampleRate, blockSize);
        setNotifying (fresh.parameters, "release", 0.01f);
        setNotifying (fresh.parameters, "reverb", send);
        render (fresh, 14400, blockSize, notesOn ({60}));
        if (freeze)
            setNotifying (fresh.parameters, "freeze", 1.0f);
        const auto out = render (fresh, 96000, blockSize, notesOff ({60})).left;
        return std::pair{am::rms (out, 24000, 26400), am::rms (out, 93600, 96000)};
    };

    const auto dry = tailAfterRelease (0.0f, false);
    const auto wet = tailAfterRelease (1.0f, false);
    const auto frozen = tailAfterRelease (1.0f, true);
    EXPECT_LT (dry.first, 1.0e-6);
    EXPECT_GT (wet.first, 1.0e-4);
    EXPECT_GT (frozen.second, 0.5 * frozen.first);
    EXPECT_LT (wet.second, 0.5 * wet.first);
}

TEST_F (SynthyuvoProcessorTest, StaysInsideTheUnitRangeAtFullDriveAndResonance)
{
    set ("drive", 1.0f);
    set ("resonance", 1.0f);
    set ("reverb", 1.0f);
    const auto out = play (48000, notesOn ({36, 43, 48, 55, 60, 67, 72, 79}));
    for (const auto* channel : {&out.left, &out.right})
        for (auto x : *channel)
        {
            ASSERT_TRUE (am::isCleanSample (x));
            ASSERT_LT (std::abs (x), 1.0f);
        }
    EXPECT_GT (am::rms (out.left, 0, out.left.size()), 0.1);
}

TEST_F (SynthyuvoProcessorTest, SwitchingTheArpeggiatorSilencesTheVoicesWithinABlock)
{
    set ("release", 2.0f);
    const auto chord = play (4096, notesOn ({60, 64, 67}));
    ASSERT_GT (am::rms (chord.left, 2048, 4096), 1.0e-3);

    set ("arp_state", 1.0f);
    const auto next = play (blockSize);
    // The chord stops at once instead of releasing over two seconds; the filters ring out briefly.
    EXPECT_LT (am::rms (next.left, blockSize / 2, blockSize), 0.05 * am::rms (chord.left, 2048, 4096));
}
