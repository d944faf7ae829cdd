#include "instruments/PlaitsSynthesizer.h"
#include "instruments/PlateReverbProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 128;

const char* const engineNames[] = {"virtual_analog", "waveshaping", "fm", "grain", "additive", "modal"};

void startNotes (PlaitsSynthesizer& synth, int engine, int numNotes)
{
    synth.setCurrentPlaybackSampleRate (sampleRate);
    synth.setVoiceControl (PlaitsVoice::Control::engine, static_cast<float> (engine));
    synth.setVoiceControl (PlaitsVoice::Control::sustain, 1.0f);
    juce::MidiBuffer midi;
    for (int i = 0; i < numNotes; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (1, 48 + 3 * i, 0.8f), 0);
    juce::AudioBuffer<float> buffer (2, blockSize);
    synth.renderNextBlock (buffer, midi, 0, blockSize);
}

void reportRealtimeFactor (benchmark::State& state)
{
    const auto audioSeconds = static_cast<double> (state.iterations()) * blockSize / sampleRate;
    state.counters["realtime_factor"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}

void engineRender (benchmark::State& state, int engine)
{
    PlaitsSynthesizer synth;
    startNotes (synth, engine, 1);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        buffer.clear();
        synth.renderNextBlock (buffer, midi, 0, blockSize);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    reportRealtimeFactor (state);
}

// The FM engine costs the most per voice (three operators at four times the rate).
constexpr int heaviestEngine = 2;

void BM_SynthChord (benchmark::State& state)
{
    PlaitsSynthesizer synth;
    startNotes (synth, heaviestEngine, PlaitsSynthesizer::numVoicesToCreate);
    PlateReverbProcessor reverb;
    reverb.prepare ({sampleRate, static_cast<juce::uint32> (blockSize), 2});

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        buffer.clear();
        synth.renderNextBlock (buffer, midi, 0, blockSize);
        juce::dsp::AudioBlock<float> block (buffer);
        reverb.process (juce::dsp::ProcessContextReplacing<float> (block));
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    reportRealtimeFactor (state);
}

const bool registered = []
{
    for (int engine = 0; engine < 6; ++engine)
        benchmark::RegisterBenchmark ((std::string ("BM_EngineRender/") + engineNames[engine]).c_str(),
                                      [engine] (benchmark::State& state) { engineRender (state, engine); });
    return true;
}();
} // namespace

BENCHMARK (BM_SynthChord);
