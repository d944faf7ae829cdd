#include "Chords.h"
#include "instruments/plugins/DrumyuvoProcessor.h"
#include "instruments/plugins/SynthyuvoProcessor.h"
#include "tests/support/RealtimeCounters.h"

#include <benchmark/benchmark.h>

#include <array>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 128;

void set (juce::AudioProcessorValueTreeState& state, const char* id, float value)
{
    auto* parameter = state.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

void reportRealtimeFactor (benchmark::State& state, int voices)
{
    const auto audioSeconds = static_cast<double> (state.iterations()) * blockSize / sampleRate;
    state.counters["realtime_factor"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
    // How many voices one core could play in real time at this cost.
    state.counters["voices_in_realtime"] =
        benchmark::Counter (audioSeconds * voices, benchmark::Counter::kIsRate);
}

void reportAllocations (benchmark::State& state, int allocations)
{
    state.counters["allocations_per_block"] =
        state.iterations() > 0 ? static_cast<double> (allocations) / static_cast<double> (state.iterations())
                               : 0.0;
}

// Plays the same block over and over, counting what the blocks allocate.
void timeBlocks (benchmark::State& state, juce::AudioProcessor& instrument, juce::AudioBuffer<float>& buffer,
                 juce::MidiBuffer& midi)
{
    int allocations = 0;
    for (auto _ : state)
    {
        const RealtimeCountingScope counting;
        instrument.processBlock (buffer, midi);
        allocations += counting.counts().allocations;
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    reportAllocations (state, allocations);
}

// The whole block: arpeggiator, voices on the FM engine (the costliest), drive, filters, reverb.
void BM_SynthyuvoBlock (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    const auto voices = static_cast<int> (state.range (0));
    SynthyuvoProcessor synth (SynthyuvoProcessor::getPluginDescription());
    synth.prepareToPlay (sampleRate, blockSize);
    set (synth.parameters, "engine", 2.0f);
    set (synth.parameters, "reverb", 0.5f);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (1024);
    for (int i = 0; i < voices; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (1, 48 + 3 * i, 0.8f), 0);
    synth.processBlock (buffer, midi);

    timeBlocks (state, synth, buffer, midi);
    reportRealtimeFactor (state, voices);
}

// Every block releases the chord of the block before and strikes another: the released voices still
// ring, so each new note steals one.
void BM_SynthyuvoNotes (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    SynthyuvoProcessor synth (SynthyuvoProcessor::getPluginDescription());
    synth.prepareToPlay (sampleRate, blockSize);
    set (synth.parameters, "engine", 2.0f);
    set (synth.parameters, "reverb", 0.5f);
    set (synth.parameters, "release", 1.0f);

    // Chords a semitone apart, each released by the block after it.
    constexpr int numChords = 12;
    std::array<juce::MidiBuffer, numChords> blocks;
    for (int i = 0; i < numChords; ++i)
    {
        blocks[(size_t) i] = chord (40 + (i + numChords - 1) % numChords, false);
        blocks[(size_t) i].addEvents (chord (40 + i, true), 0, -1, 0);
    }

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (1024);
    int allocations = 0;
    size_t next = 0;
    for (auto _ : state)
    {
        midi.clear();
        midi.addEvents (blocks[next], 0, -1, 0);
        next = (next + 1) % numChords;

        const RealtimeCountingScope counting;
        synth.processBlock (buffer, midi);
        allocations += counting.counts().allocations;
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    reportRealtimeFactor (state, PlaitsSynthesizer::numVoicesToCreate);
    reportAllocations (state, allocations);
}

// Ten drum voices kept sounding by fresh strikes every 32 blocks (the samples last about 0.2 s).
void BM_DrumyuvoBlock (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    DrumyuvoProcessor drums (DrumyuvoProcessor::getPluginDescription());
    drums.prepareToPlay (sampleRate, blockSize);
    set (drums.parameters, "reverb", 0.5f);
    auto* trigger = drums.parameters.getParameter ("drum_1");

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    int block = 0;
    for (auto _ : state)
    {
        if (block++ % 32 == 0)
            for (int i = 0; i < DrumSampler::numVoicesToCreate; ++i)
                trigger->setValue (1.0f);
        drums.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    reportRealtimeFactor (state, DrumSampler::numVoicesToCreate);
}

// What an instrument costs when nothing sounds: a note (or a strike) played and let go, its tail left
// to die away for a minute, then blocks with no MIDI at all.
void runIdleBlocks (benchmark::State& state, juce::AudioProcessor& instrument)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int block = 0; block < static_cast<int> (60.0 * sampleRate) / blockSize; ++block)
        instrument.processBlock (buffer, midi);

    timeBlocks (state, instrument, buffer, midi);
    reportRealtimeFactor (state, 1);
}

void BM_SynthyuvoIdleBlock (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    SynthyuvoProcessor synth (SynthyuvoProcessor::getPluginDescription());
    synth.prepareToPlay (sampleRate, blockSize);
    set (synth.parameters, "reverb", 0.5f);

    juce::AudioBuffer<float> buffer (2, blockSize);
    auto midi = chord (48, true);
    synth.processBlock (buffer, midi);
    midi = chord (48, false);
    synth.processBlock (buffer, midi);
    runIdleBlocks (state, synth);
}

void BM_DrumyuvoIdleBlock (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    DrumyuvoProcessor drums (DrumyuvoProcessor::getPluginDescription());
    drums.prepareToPlay (sampleRate, blockSize);
    set (drums.parameters, "reverb", 0.5f);
    drums.parameters.getParameter ("drum_1")->setValue (1.0f);
    runIdleBlocks (state, drums);
}
} // namespace

BENCHMARK (BM_SynthyuvoBlock)->Arg (1)->Arg (8);
BENCHMARK (BM_SynthyuvoNotes);
BENCHMARK (BM_DrumyuvoBlock);
BENCHMARK (BM_SynthyuvoIdleBlock);
BENCHMARK (BM_DrumyuvoIdleBlock);
