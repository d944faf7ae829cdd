#include "tests/instruments/plugins/InstrumentTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace instrument_test;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int blocksPerSecond = static_cast<int> (sampleRate) / blockSize;

// One built-in instrument, and how a user makes it sound: a key for the synthesizer (held for a
// fifth of a second), a strike for the drums.
struct Instrument
{
    const char* name;
    std::function<std::unique_ptr<juce::AudioProcessor>()> make;
    std::function<void (juce::AudioProcessor&, juce::AudioBuffer<float>&, int block)> feed;
};

juce::AudioProcessorValueTreeState& parametersOf (juce::AudioProcessor& processor)
{
    if (auto* synth = dynamic_cast<SynthyuvoProcessor*> (&processor))
        return synth->parameters;
    return dynamic_cast<DrumyuvoProcessor&> (processor).parameters;
}

const InstrumentEffectChain& chainOf (juce::AudioProcessor& processor)
{
    if (auto* synth = dynamic_cast<SynthyuvoProcessor*> (&processor))
        return synth->getEffectChain();
    return dynamic_cast<DrumyuvoProcessor&> (processor).getEffectChain();
}

// Block `block` of a sound that starts at block 0.
void playKey (juce::AudioProcessor& processor, juce::AudioBuffer<float>& buffer, int block)
{
    auto midi = block == 0                     ? notesOn ({60})
                : block == blocksPerSecond / 5 ? notesOff ({60})
                                               : juce::MidiBuffer{};
    processor.processBlock (buffer, midi);
}

void strike (juce::AudioProcessor& processor, juce::AudioBuffer<float>& buffer, int block)
{
    if (block == 0)
        parametersOf (processor).getParameter ("drum_1")->setValue (1.0f);
    juce::MidiBuffer none;
    processor.processBlock (buffer, none);
}

const Instrument instruments[] = {
    {"synthesizer",
     [] { return std::make_unique<SynthyuvoProcessor> (SynthyuvoProcessor::getPluginDescription()); },
     playKey},
    {"drums", [] { return std::make_unique<DrumyuvoProcessor> (DrumyuvoProcessor::getPluginDescription()); },
     strike},
};

struct Block
{
    float peak;
    bool silent;
    bool resting;
};

// Plays the sound once and then nothing for `seconds`, block by block.
std::vector<Block> playThenWait (const Instrument& instrument, juce::AudioProcessor& processor,
                                 double seconds)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    std::vector<Block> blocks;
    for (int block = 0; block < static_cast<int> (seconds * blocksPerSecond); ++block)
    {
        instrument.feed (processor, buffer, block);
        const auto peak =
            juce::jmax (buffer.getMagnitude (0, 0, blockSize), buffer.getMagnitude (1, 0, blockSize));
        blocks.push_back ({peak, peak == 0.0f, chainOf (processor).isResting()});
    }
    return blocks;
}

using Knobs = std::vector<std::pair<const char*, float>>;

void turn (juce::AudioProcessor& processor, const Knobs& knobs)
{
    for (const auto& [id, value] : knobs)
        setNotifying (parametersOf (processor), id, value);
}

std::unique_ptr<juce::AudioProcessor> preparedWith (const Instrument& instrument, const Knobs& knobs)
{
    auto processor = instrument.make();
    processor->prepareToPlay (sampleRate, blockSize);
    turn (*processor, knobs);
    return processor;
}

float peakOf (const std::vector<float>& samples)
{
    float peak = 0.0f;
    for (auto x : samples)
        peak = juce::jmax (peak, std::abs (x));
    return peak;
}

float peakBetween (const std::vector<Block>& blocks, size_t begin, size_t end)
{
    float peak = 0.0f;
    for (auto i = begin; i < end; ++i)
        peak = juce::jmax (peak, blocks[i].peak);
    return peak;
}
} // namespace

TEST (InstrumentRest, RestsOnlyOnceTheReverbTailHasDiedAwayAndWritesExactSilence)
{
    for (const auto& instrument : instruments)
    {
        SCOPED_TRACE (instrument.name);
        const auto processor =
            preparedWith (instrument, {{"reverb", 1.0f}, {"reverb_decay", 0.6f}, {"size", 3.0f}});

        const auto blocks = playThenWait (instrument, *processor, 40.0);
        const auto firstRest = static_cast<size_t> (
            std::find_if (blocks.begin(), blocks.end(), [] (const Block& b) { return b.resting; }) -
            blocks.begin());
        ASSERT_LT (firstRest, blocks.size()) << "never rested";

        // The tail rang on after the sound and had faded below -120 dBFS a full second before the rest.
        EXPECT_GT (peakBetween (blocks, blocksPerSecond, 2 * blocksPerSecond), 1.0e-3f);
        ASSERT_GT (firstRest, static_cast<size_t> (blocksPerSecond));
        EXPECT_LT (peakBetween (blocks, firstRest - blocksPerSecond, firstRest),
                   InstrumentEffectChain::inaudibleLevel);
        for (auto i = firstRest; i < blocks.size(); ++i)
        {
            ASSERT_TRUE (blocks[i].resting) << "block " << i;
            ASSERT_TRUE (blocks[i].silent) << "block " << i;
        }
    }
}

// Prepared, an instrument holds nothing yet: it rests from its first block, so one that is never
// played never runs its chain, and its first sound still comes in the block it is played.
TEST (InstrumentRest, RestsFromPreparationUntilItsFirstSound)
{
    for (const auto& instrument : instruments)
    {
        SCOPED_TRACE (instrument.name);
        const auto processor = preparedWith (instrument, {{"reverb", 1.0f}});
        render (*processor, blockSize, blockSize);
        EXPECT_TRUE (chainOf (*processor).isResting());

        const auto blocks = playThenWait (instrument, *processor, 0.1);
        EXPECT_FALSE (blocks.front().resting);
        EXPECT_GT (blocks.front().peak, 1.0e-3f);
    }
}

TEST (InstrumentRest, AFrozenTailKeepsSoundingAndNeverRests)
{
    for (const auto& instrument : instruments)
    {
        SCOPED_TRACE (instrument.name);
        const auto processor = preparedWith (instrument, {{"reverb", 1.0f}, {"freeze", 1.0f}});

        const auto blocks = playThenWait (instrument, *processor, 20.0);
        EXPECT_TRUE (std::none_of (blocks.begin(), blocks.end(), [] (const Block& b) { return b.resting; }));
        EXPECT_GT (blocks.back().peak, 1.0e-3f);
    }
}

// Knobs turned while the instrument rests take effect as if it had kept running: the next sound
// matches that of an instrument that played the same and waited too briefly to rest.
TEST (InstrumentRest, ASoundAfterARestWithTheKnobsMovedSoundsAsWithoutTheRest)
{
    const Knobs knobs{{"cutoff", 0.3f}, {"resonance", 0.7f},    {"drive", 0.75f}, {"reverb", 0.6f},
                      {"size", 0.25f},  {"reverb_decay", 0.5f}, {"freeze", 1.0f}};
    const auto soundAfter = [&] (const Instrument& instrument, double silentSeconds, bool shouldRest)
    {
        // A dry first sound: the reverb holds nothing from it, however long the wait.
        const auto processor = preparedWith (instrument, {{"reverb", 0.0f}});
        playThenWait (instrument, *processor, silentSeconds);
        turn (*processor, knobs);
        render (*processor, static_cast<int> (sampleRate / 4), blockSize);
        EXPECT_EQ (chainOf (*processor).isResting(), shouldRest);

        juce::AudioBuffer<float> buffer (2, blockSize);
        std::vector<float> samples;
        for (int block = 0; block < 2 * blocksPerSecond; ++block)
        {
            instrument.feed (*processor, buffer, block);
            for (int channel = 0; channel < 2; ++channel)
                samples.insert (samples.end(), buffer.getReadPointer (channel),
                                buffer.getReadPointer (channel) + blockSize);
        }
        return samples;
    };

    for (const auto& instrument : instruments)
    {
        SCOPED_TRACE (instrument.name);
        const auto expected = soundAfter (instrument, 1.0, false);
        const auto actual = soundAfter (instrument, 30.0, true);

        ASSERT_EQ (actual.size(), expected.size());
        ASSERT_GT (peakOf (expected), 0.05f);
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_NEAR (actual[i], expected[i], 1.0e-6f) << "sample " << i;
    }
}
