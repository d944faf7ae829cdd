#include "tests/instruments/plugins/InstrumentTestSupport.h"
#include "tests/support/RealtimeCounters.h"

#include <gtest/gtest.h>

using namespace instrument_test;

namespace
{
constexpr int blockSize = 128;

int allocationsWhileProcessing (juce::AudioProcessor& processor, juce::MidiBuffer& midi, int blocks)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    const RealtimeCountingScope scope;
    for (int i = 0; i < blocks; ++i)
        processor.processBlock (buffer, midi);
    return scope.counts().allocations;
}
} // namespace

TEST (RealtimeAllocation, NeitherInstrumentAllocatesWhileProcessing)
{
    // A host's MIDI buffer has room for a block's events.
    juce::MidiBuffer midi;
    midi.ensureSize (4096);

    SynthyuvoProcessor synth (SynthyuvoProcessor::getPluginDescription());
    synth.prepareToPlay (48000.0, blockSize);
    setNotifying (synth.parameters, "reverb", 0.5f);
    setNotifying (synth.parameters, "arp_rate", 1.0f);
    setNotifying (synth.parameters, "arp_state", 1.0f);
    render (synth, 48000, blockSize, notesOn ({60, 64, 67}));
    setPlain (synth.parameters, "cutoff", 0.3f);
    setPlain (synth.parameters, "harmonics", 0.9f);
    EXPECT_EQ (allocationsWhileProcessing (synth, midi, 400), 0);

    DrumyuvoProcessor drums (DrumyuvoProcessor::getPluginDescription());
    drums.prepareToPlay (48000.0, blockSize);
    setNotifying (drums.parameters, "reverb", 0.5f);
    render (drums, 1024, blockSize);
    for (int i = 0; i < 20; ++i)
        setPlain (drums.parameters, "drum_1", 1.0f);
    midi.addEvent (juce::MidiMessage::noteOn (1, 36, 1.0f), 0);
    EXPECT_EQ (allocationsWhileProcessing (drums, midi, 1), 0);
    EXPECT_EQ (allocationsWhileProcessing (drums, midi, 100), 0);
}
