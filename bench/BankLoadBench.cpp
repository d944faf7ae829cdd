#include "BankLoad.h"
#include "tests/support/PrivateHome.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <utility>

// These benchmarks register before all others (their file comes first in the program), so that the
// first load runs in a fresh process as a user's does, not on memory that another benchmark freed.
namespace
{
using namespace bank_load;

constexpr int loadBoundMs = 300'000;

// Replaces the processor's bank as confirming "Load a Preset Bank" does; true once every instrument
// of the new bank is made.
bool loadBank (KestrovaAudioProcessor& processor, const juce::ValueTree& bank)
{
    const auto expected = countPlugins (bank);
    auto state = processor.getModel().getState();
    state.removeChild (state.getChildWithName (IDs::PRESET_BANK), nullptr);
    state.appendChild (bank, nullptr);
    return messageLoop::runUntil ([&] { return countPluginNodes (processor) == expected; }, loadBoundMs);
}

// Runs the message loop until the graph has stood still for a while: a replaced bank's plug-ins leave
// in turns of their own after the load, and memory is handed back after them.
void waitUntilTheGraphStandsStill (KestrovaAudioProcessor& processor)
{
    auto& graph = processor.getPluginHost().getGraph();
    auto nodes = graph.getNumNodes();
    auto stillSince = juce::Time::getMillisecondCounter();
    messageLoop::runUntil (
        [&]
        {
            if (std::exchange (nodes, graph.getNumNodes()) != nodes)
                stillSince = juce::Time::getMillisecondCounter();
            return juce::Time::getMillisecondCounter() - stillSince > 1000;
        },
        loadBoundMs);
}

// Ends a run with its memory given back, so that the next run meets the heap as a fresh process does.
void dispose (std::unique_ptr<KestrovaAudioProcessor>& processor)
{
    processor.reset();
    messageLoop::deliverPosted();
    giveFreedMemoryBack();
}

// Loads a generated bank of built-in instruments in place of the shipped one into a processor that
// plays; the time runs until every instrument is made. Reports what each instrument adds to the
// process's resident memory, and the process's resident memory with the bank loaded.
void BM_LoadBank (benchmark::State& state)
{
    const PrivateHome home{"kestrova-bench"};
    const juce::ScopedJuceInitialiser_GUI framework;
    const auto numPresets = static_cast<int> (state.range (0));
    double mibPerInstrument = 0.0;
    double residentWithBank = 0.0;

    for (auto _ : state)
    {
        state.PauseTiming();
        auto processor = std::make_unique<KestrovaAudioProcessor> (builtInServices());
        const auto prepared = prepareAndWait (*processor);
        const auto bank = generateBank (numPresets);
        const auto before = residentMiB();
        state.ResumeTiming();

        const auto loaded = loadBank (*processor, bank);

        state.PauseTiming();
        residentWithBank = residentMiB();
        mibPerInstrument = (residentWithBank - before) / numPresets;
        dispose (processor);
        state.ResumeTiming();

        if (!prepared || !loaded)
        {
            state.SkipWithError ("the instruments were not made");
            return;
        }
    }
    state.counters["mib_per_instrument"] = mibPerInstrument;
    state.counters["resident_mib"] = residentWithBank;
}

// Loads a smaller bank over a larger one; the time runs for the smaller bank's load. Reports the
// process's resident memory with the larger bank and once the smaller one has replaced it.
void BM_LoadSmallerBankOverLarger (benchmark::State& state)
{
    const PrivateHome home{"kestrova-bench"};
    const juce::ScopedJuceInitialiser_GUI framework;
    double residentWithLarger = 0.0;
    double residentWithSmaller = 0.0;

    for (auto _ : state)
    {
        state.PauseTiming();
        auto processor = std::make_unique<KestrovaAudioProcessor> (builtInServices());
        const auto made = prepareAndWait (*processor) &&
                          loadBank (*processor, generateBank (static_cast<int> (state.range (0))));
        const auto smaller = generateBank (static_cast<int> (state.range (1)));
        residentWithLarger = residentMiB();
        state.ResumeTiming();

        const auto loaded = loadBank (*processor, smaller);

        state.PauseTiming();
        waitUntilTheGraphStandsStill (*processor);
        residentWithSmaller = residentMiB();
        dispose (processor);
        state.ResumeTiming();

        if (!made || !loaded)
        {
            state.SkipWithError ("the instruments were not made");
            return;
        }
    }
    state.counters["resident_larger_mib"] = residentWithLarger;
    state.counters["resident_mib"] = residentWithSmaller;
}
} // namespace

BENCHMARK (BM_LoadBank)->Arg (400)->Arg (1000)->Iterations (1)->UseRealTime()->Unit (benchmark::kMillisecond);
BENCHMARK (BM_LoadSmallerBankOverLarger)
    ->Args ({1000, 400})
    ->Iterations (1)
    ->UseRealTime()
    ->Unit (benchmark::kMillisecond);
