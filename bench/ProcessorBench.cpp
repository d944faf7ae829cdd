#include "BankLoad.h"
#include "Chords.h"
#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/PrivateHome.h"
#include "tests/support/RealtimeCounters.h"

#include <benchmark/benchmark.h>

#include <array>

namespace
{
using namespace bank_load;


// The shipped bank played as a user plays it: every block releases the chord before and strikes the
// next, and every 50 blocks the next preset of the bank becomes current (one of them plays no
// plug-in). The switch itself runs on the message thread between blocks and is not counted.
void BM_ProcessorNotes (benchmark::State& state)
{
    const PrivateHome home{"kestrova-bench"};
    const juce::ScopedJuceInitialiser_GUI framework;
    KestrovaAudioProcessor processor (builtInServices());
    if (!prepareAndWait (processor))
    {
        state.SkipWithError ("the shipped bank's instruments were not made");
        return;
    }
    auto bank = processor.getModel().getState().getChildWithName (IDs::PRESET_BANK);

    constexpr int numChords = 12;
    std::array<juce::MidiBuffer, numChords> blocks;
    for (int i = 0; i < numChords; ++i)
    {
        blocks[(size_t) i] = chord (40 + (i + numChords - 1) % numChords, false);
        blocks[(size_t) i].addEvents (chord (40 + i, true), 0, -1, 0);
    }

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    int allocations = 0;
    int block = 0;
    int preset = 0;
    for (auto _ : state)
    {
        if (++block % 50 == 0)
        {
            preset = (preset + 1) % bank.getNumChildren();
            bank.setProperty (IDs::selected_id, bank.getChild (preset)[IDs::id], nullptr);
        }
        // What the previous switch left for the message thread (the old plug-in's bypass).
        if (block % 50 == 1)
            runHandOver (processor);

        midi.clear();
        midi.addEvents (blocks[(size_t) (block % numChords)], 0, -1, 0);
        buffer.clear();

        const RealtimeCountingScope counting;
        processor.processBlock (buffer, midi);
        allocations += counting.counts().allocations;
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    const auto audioSeconds = static_cast<double> (state.iterations()) * blockSize / sampleRate;
    state.counters["realtime_factor"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
    state.counters["allocations_per_block"] =
        state.iterations() > 0 ? static_cast<double> (allocations) / static_cast<double> (state.iterations())
                               : 0.0;
}
} // namespace

BENCHMARK (BM_ProcessorNotes);
