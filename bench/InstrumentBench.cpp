#include "instruments/plugins/DrumyuvoProcessor.h"
#include "instruments/plugins/SynthyuvoProcessor.h"

#include <benchmark/benchmark.h>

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

    for (auto _ : state)
    {
        synth.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    reportRealtimeFactor (state, voices);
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
} // namespace

BENCHMARK (BM_SynthyuvoBlock)->Arg (1)->Arg (8);
BENCHMARK (BM_DrumyuvoBlock);
