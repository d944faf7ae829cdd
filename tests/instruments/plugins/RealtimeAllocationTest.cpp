#include "tests/instruments/plugins/InstrumentTestSupport.h"
#include "tests/support/MidiBlocks.h"
#include "tests/support/RealtimeCounters.h"

#include <gtest/gtest.h>

using namespace instrument_test;

namespace
{
constexpr int blockSize = 128;

// Plays the blocks (with a few empty ones after each, so that released voices ring out) on a host
// buffer with room for a block's events, and sums what processing them did.
RealtimeCounts play (juce::AudioProcessor& processor, const std::vector<juce::MidiBuffer>& blocks)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    RealtimeCounts sum;
    for (const auto& block : blocks)
        for (int i = 0; i < 4; ++i)
        {
            midi.clear();
            if (i == 0)
                midi.addEvents (block, 0, -1, 0);
            const RealtimeCountingScope counting;
            processor.processBlock (buffer, midi);
            sum.allocations += counting.counts().allocations;
            sum.frees += counting.counts().frees;
            sum.locks += counting.counts().locks;
        }
    return sum;
}

struct Case
{
    const char* name;
    std::vector<juce::MidiBuffer> blocks;
};
} // namespace

TEST (RealtimeAllocation, TheSynthesizerPlaysNotesAndChordsWithoutAllocatingFreeingOrLocking)
{
    const auto pedal = [] (bool down) { return juce::MidiMessage::controllerEvent (1, 64, down ? 127 : 0); };
    const Case cases[] = {
        {"notes struck and released", {chordOf (4, true), chordOf (4, false)}},
        {"a chord that steals busy voices", {chordOf (12, true), chordOf (12, false)}},
        {"sustained notes released",
         {events ({pedal (true)}), chordOf (6, true), chordOf (6, false), events ({pedal (false)})}},
        {"every note turned off", {chordOf (8, true), events ({juce::MidiMessage::allNotesOff (1)})}},
    };
    // Long enough for the tail to die away and the instrument to come to rest.
    const std::vector<juce::MidiBuffer> silence (1000);

    for (const auto arpeggiator : {false, true})
    {
        SynthyuvoProcessor synth (SynthyuvoProcessor::getPluginDescription());
        synth.prepareToPlay (48000.0, blockSize);
        setNotifying (synth.parameters, "reverb", 0.5f);
        setNotifying (synth.parameters, "release", 0.5f);
        setNotifying (synth.parameters, "arp_rate", 1.0f);
        setNotifying (synth.parameters, "arp_state", arpeggiator ? 1.0f : 0.0f);
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + (arpeggiator ? ", arpeggiator on" : ""));
            const auto counts = play (synth, c.blocks);
            EXPECT_EQ (counts.allocations, 0);
            EXPECT_EQ (counts.frees, 0);
            EXPECT_EQ (counts.locks, 0);
        }
        SCOPED_TRACE (arpeggiator ? "at rest, arpeggiator on" : "at rest");
        const auto resting = play (synth, silence);
        EXPECT_TRUE (synth.getEffectChain().isResting());
        const auto waking = play (synth, {chordOf (4, true), chordOf (4, false)});
        EXPECT_EQ (resting.allocations + waking.allocations, 0);
        EXPECT_EQ (resting.frees + waking.frees, 0);
        EXPECT_EQ (resting.locks + waking.locks, 0);
    }
}

TEST (RealtimeAllocation, TheDrumsPlayStrikesWithoutAllocatingFreeingOrLocking)
{
    DrumyuvoProcessor drums (DrumyuvoProcessor::getPluginDescription());
    drums.prepareToPlay (48000.0, blockSize);
    setNotifying (drums.parameters, "reverb", 0.5f);

    struct Strikes
    {
        const char* name;
        std::vector<std::pair<const char*, float>> sets;
    };
    const Strikes cases[] = {
        {"one strike", {{"drum_1", 1.0f}}},
        {"more strikes than voices", std::vector<std::pair<const char*, float>> (14, {"drum_2", 0.7f})},
        {"a strike stopped", {{"drum_1", 0.9f}, {"drum_1", 0.0f}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        for (const auto& [id, value] : c.sets)
            setPlain (drums.parameters, id, value);
        // Notes sent to the drums are not played, but they pass through the block all the same.
        const auto counts = play (drums, {chordOf (4, true)});
        EXPECT_EQ (counts.allocations, 0);
        EXPECT_EQ (counts.frees, 0);
        EXPECT_EQ (counts.locks, 0);
    }
}
