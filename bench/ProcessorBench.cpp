#include "Chords.h"
#include "GeneratedBank.h"
#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/PrivateHome.h"
#include "tests/support/RealtimeCounters.h"

#include <benchmark/benchmark.h>

#include <array>
#include <fstream>
#include <unistd.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

// The processor as the program makes it, with the built-in instruments' format and no window.
ProcessorServices builtInServices()
{
    auto services = createTestServices();
    services.addPluginFormats = createDefaultProcessorServices().addPluginFormats;
    return services;
}

int countPluginNodes (const KestrovaAudioProcessor& processor)
{
    int count = 0;
    for (const auto& preset : processor.getModel().getState().getChildWithName (IDs::PRESET_BANK))
        count += processor.getNodeForPreset (preset) != nullptr ? 1 : 0;
    return count;
}

int countPlugins (const juce::ValueTree& bank)
{
    int count = 0;
    for (const auto& preset : bank)
        count += preset.getChildWithName (IDs::PLUGIN).isValid() ? 1 : 0;
    return count;
}

bool prepareAndWait (KestrovaAudioProcessor& processor)
{
    processor.prepareToPlay (sampleRate, blockSize);
    const auto expected = countPlugins (processor.getModel().getState().getChildWithName (IDs::PRESET_BANK));
    return pumpMessagesUntil ([&] { return countPluginNodes (processor) == expected; });
}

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

double residentMiB()
{
    long pages = 0, resident = 0;
    std::ifstream ("/proc/self/statm") >> pages >> resident;
    return static_cast<double> (resident) * static_cast<double> (sysconf (_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Loads a generated bank of built-in instruments in place of the shipped one, as confirming "Load a
// Preset Bank" does, into a processor that plays; the time runs until every instrument is made.
void BM_LoadBank (benchmark::State& state)
{
    const PrivateHome home{"kestrova-bench"};
    const juce::ScopedJuceInitialiser_GUI framework;
    const auto numPresets = static_cast<int> (state.range (0));
    double mibPerInstrument = 0.0;

    for (auto _ : state)
    {
        state.PauseTiming();
        auto processor = std::make_unique<KestrovaAudioProcessor> (builtInServices());
        const auto prepared = prepareAndWait (*processor);
        auto bank = generateBank (numPresets);
        const auto before = residentMiB();
        state.ResumeTiming();

        auto current = processor->getModel().getState().getChildWithName (IDs::PRESET_BANK);
        processor->getModel().getState().removeChild (current, nullptr);
        processor->getModel().getState().appendChild (bank, nullptr);
        const auto loaded = pumpMessagesUntil ([&] { return countPluginNodes (*processor) == numPresets; });

        state.PauseTiming();
        mibPerInstrument = (residentMiB() - before) / numPresets;
        processor.reset();
        messageLoop::deliverPosted();
        state.ResumeTiming();

        if (!prepared || !loaded)
        {
            state.SkipWithError ("the instruments were not made");
            return;
        }
    }
    state.counters["mib_per_instrument"] = mibPerInstrument;
}

} // namespace

BENCHMARK (BM_ProcessorNotes);
BENCHMARK (BM_LoadBank)->Arg (100)->Arg (400)->Iterations (1)->UseRealTime()->Unit (benchmark::kMillisecond);
