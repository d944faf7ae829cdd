#include "BankLoad.h"
#include "Chords.h"
#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/PrivateHome.h"
#include "tests/support/RealtimeCounters.h"

#include "hosting/PluginWindow.h"
#include "lookandfeel/KestrovaLookAndFeel.h"
#include "processor/PresetBankCommands.h"
#include "ui/KestrovaEditor.h"

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <random>
#include <thread>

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

using Clock = std::chrono::steady_clock;

// Marks when the window last painted: it lies over the whole editor and draws nothing.
struct PaintProbe final : juce::Component
{
    PaintProbe()
    {
        setInterceptsMouseClicks (false, false);
        setOpaque (false);
    }
    void paint (juce::Graphics&) override { lastPaint = Clock::now().time_since_epoch().count(); }

    std::atomic<Clock::rep> lastPaint{0};
};

double percentile (std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0.0;
    std::sort (values.begin(), values.end());
    return values[std::min (values.size() - 1, (size_t) (fraction * (double) values.size()))];
}

// Confirming "Load a Preset Bank" with the editor on screen: every expose sent while the load runs is
// timed until the window paints.
void BM_WindowAnswerDuringBankLoad (benchmark::State& state)
{
    const PrivateHome home{"kestrova-bench"};
    const juce::ScopedJuceInitialiser_GUI framework;
    const auto numPresets = static_cast<int> (state.range (0));
    std::vector<double> answersMs;
    double loadMs = 0.0;

    for (auto _ : state)
    {
        auto services = builtInServices();
        services.createLookAndFeel = [] { return std::make_unique<KestrovaLookAndFeel>(); };
        // As the program does: each plug-in's window is made off the desktop with its node.
        services.createPluginWindow = [] (const juce::ValueTree& preset,
                                          juce::AudioProcessorGraph::Node::Ptr node) {
            return std::make_unique<PluginWindow> (preset, std::move (node), PluginWindow::Type::normal,
                                                   false);
        };
        auto processor = std::make_unique<KestrovaAudioProcessor> (std::move (services));
        processor->prepareToPlay (sampleRate, blockSize);
        messageLoop::runUntil ([&] { return processor->getPluginHost().getAudioInputNode() != nullptr; });

        auto editor = std::make_unique<KestrovaEditor> (*processor, *processor);
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
        PaintProbe probe;
        editor->addAndMakeVisible (probe);
        probe.setBounds (editor->getLocalBounds());
        messageLoop::runUntil ([&] { return probe.lastPaint.load() != 0; });
        const auto window = (::Window) (juce::pointer_sized_uint) editor->getPeer()->getNativeHandle();
        const auto width = editor->getWidth(), height = editor->getHeight();

        std::atomic<bool> loading{true};
        std::vector<double> answers;
        std::thread exposer (
            [&]
            {
                auto* display = XOpenDisplay (nullptr);
                std::minstd_rand random (7);
                while (loading)
                {
                    XEvent event{};
                    event.xexpose.type = Expose;
                    event.xexpose.window = window;
                    event.xexpose.width = width;
                    event.xexpose.height = height;
                    const auto sent = Clock::now();
                    XSendEvent (display, window, False, ExposureMask, &event);
                    XFlush (display);
                    while (loading && probe.lastPaint.load() < sent.time_since_epoch().count())
                        std::this_thread::sleep_for (std::chrono::microseconds (200));
                    if (probe.lastPaint.load() >= sent.time_since_epoch().count())
                        answers.push_back (
                            std::chrono::duration<double, std::milli> (
                                Clock::time_point (Clock::duration (probe.lastPaint.load())) - sent)
                                .count());
                    std::this_thread::sleep_for (std::chrono::milliseconds (5 + random() % 20));
                }
                XCloseDisplay (display);
            });

        const auto started = Clock::now();
        auto current = processor->getModel().getState().getChildWithName (IDs::PRESET_BANK);
        processor->getModel().getState().removeChild (current, nullptr);
        processor->getModel().getState().appendChild (generateBank (numPresets), nullptr);
        const auto loaded = messageLoop::runUntil (
            [&]
            {
                // Over the views the new bank brings.
                if (editor->getIndexOfChildComponent (&probe) != editor->getNumChildComponents() - 1)
                    probe.toFront (false);
                return countPluginNodes (*processor) == numPresets &&
                       !processor->getModel().getState().hasProperty (bankLoading);
            },
            120'000);
        loadMs = std::chrono::duration<double, std::milli> (Clock::now() - started).count();
        loading = false;
        exposer.join();
        answersMs.insert (answersMs.end(), answers.begin(), answers.end());

        editor->removeChildComponent (&probe);
        editor.reset();
        processor.reset();
        messageLoop::deliverPosted();
        if (!loaded)
        {
            state.SkipWithError ("the bank did not load");
            return;
        }
    }

    state.counters["load_ms"] = loadMs;
    state.counters["exposes"] = (double) answersMs.size();
    state.counters["answer_p50_ms"] = percentile (answersMs, 0.5);
    state.counters["answer_p99_ms"] = percentile (answersMs, 0.99);
    state.counters["answer_max_ms"] =
        answersMs.empty() ? 0.0 : *std::max_element (answersMs.begin(), answersMs.end());
}
} // namespace

BENCHMARK (BM_ProcessorNotes);
BENCHMARK (BM_WindowAnswerDuringBankLoad)
    ->Arg (400)
    ->Iterations (1)
    ->UseRealTime()
    ->Unit (benchmark::kMillisecond);
