// The program's own window, plug-in holder and sound device, run by the framework's message loop as the
// program runs it, while a large bank loads: from "Load new" confirmed with the alert's "Ok" button, and
// from the saved state at start; and while a session with a large bank is saved. Every expose sent to the
// window meanwhile, from a connection and a thread of the benchmark's own, is timed until the window
// paints. The window needs a window manager and the device a sound device: run it under
// tests/support/own-display, with ALSA's null device or a null sink.
#include "BankLoad.h"
#include "GeneratedBank.h"
#include "tests/support/PrivateHome.h"

#include "app/StandaloneFilterApp.h"
#include "app/StandaloneFilterWindow.h"
#include "core/IdentifiersModel.h"
#include "processor/BankLoadingMark.h"
#include "processor/CommandMessages.h"
#include "processor/KestrovaAudioProcessor.h"
#include "processor/ProcessorServices.h"

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <random>
#include <thread>
#include <utility>

namespace
{
using Clock = std::chrono::steady_clock;

constexpr int loadBoundMs = 600'000;
// How long the graph stands still before a load's after-effects count as over.
constexpr int settledMs = 1500;

double millisecondsSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

// Marks when the window last painted: it lies over the whole window and draws nothing.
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

// Sends the window an expose of its whole area every 5 to 25 ms and times each until the window paints.
class Exposer
{
public:
    Exposer (juce::Component& window, PaintProbe& paints)
        : probe (paints)
        , handle ((::Window) (juce::pointer_sized_uint) window.getPeer()->getNativeHandle())
        , width (window.getWidth())
        , height (window.getHeight())
        , thread ([this] { run(); })
    {
    }

    ~Exposer()
    {
        running = false;
        thread.join();
    }

    // The answers so far, in milliseconds; the one still awaited counts as long as it has waited.
    std::vector<double> stopAndTakeAnswers()
    {
        running = false;
        thread.join();
        thread = std::thread ([] {});
        return answers;
    }

private:
    void run()
    {
        auto* display = XOpenDisplay (nullptr);
        std::minstd_rand random (7);
        while (running)
        {
            XEvent event{};
            event.xexpose.type = Expose;
            event.xexpose.window = handle;
            event.xexpose.width = width;
            event.xexpose.height = height;
            const auto sent = Clock::now();
            XSendEvent (display, handle, False, ExposureMask, &event);
            XFlush (display);
            const auto painted = [&] { return probe.lastPaint.load() >= sent.time_since_epoch().count(); };
            while (running && !painted())
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            answers.push_back (std::chrono::duration<double, std::milli> (
                                   (painted() ? Clock::time_point (Clock::duration (probe.lastPaint.load()))
                                              : Clock::now()) -
                                   sent)
                                   .count());
            std::this_thread::sleep_for (std::chrono::milliseconds (5 + random() % 20));
        }
        XCloseDisplay (display);
    }

    PaintProbe& probe;
    const ::Window handle;
    const int width, height;
    std::atomic<bool> running{true};
    std::vector<double> answers;
    std::thread thread;
};

// Runs the framework's message loop, as the program's does, until the condition holds.
bool runProgramLoopUntil (const std::function<bool()>& condition, int boundMs = loadBoundMs)
{
    const auto end = Clock::now() + std::chrono::milliseconds (boundMs);
    while (!condition())
    {
        if (Clock::now() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    return true;
}

// The program's window as the application makes it, on a settings file in the private home.
struct Program
{
    Program() { properties.setStorageParameters (StandaloneFilterApp::createSettingsOptions()); }

    void open()
    {
        window = std::make_unique<StandaloneFilterWindow> (
            "Kestrova",
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            properties.getUserSettings(), false);
        window->setVisible (true);
        window->Component::addAndMakeVisible (probe);
        probe.setBounds (window->getLocalBounds());
    }

    // Opens the window and runs the loop until it has painted and the device plays; false when that did
    // not come.
    bool openAndWaitForTheDevice();

    ~Program()
    {
        window.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }

    KestrovaAudioProcessor& processor() const
    {
        return *dynamic_cast<KestrovaAudioProcessor*> (window->getPluginHolder()->processor.get());
    }
    juce::ValueTree bank() const
    {
        return processor().getModel().getState().getChildWithName (IDs::PRESET_BANK);
    }

    bool deviceRunning() const
    {
        auto* device = window->getPluginHolder()->deviceManager.getCurrentAudioDevice();
        return device != nullptr && device->isPlaying();
    }

    int pluginNodes() const
    {
        int count = 0;
        for (const auto& preset : bank())
            count += processor().getNodeForPreset (preset) != nullptr ? 1 : 0;
        return count;
    }

    bool loaded (int numPresets) const
    {
        return pluginNodes() == numPresets && !processor().getModel().getState().hasProperty (bankLoading);
    }

    bool painted() const { return probe.lastPaint.load() != 0; }

    bool alertOpen() const
    {
        for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
            if (dynamic_cast<juce::AlertWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)) != nullptr)
                return true;
        return false;
    }

    // Presses the button of an open alert with this title (any alert: none given); false when there is
    // none.
    static bool press (const juce::String& alertTitle, const juce::String& buttonText)
    {
        for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
            if (auto* alert = dynamic_cast<juce::AlertWindow*> (juce::TopLevelWindow::getTopLevelWindow (i));
                alert != nullptr && (alertTitle.isEmpty() || alert->getName() == alertTitle))
                for (auto* child : alert->getChildren())
                    if (auto* button = dynamic_cast<juce::Button*> (child);
                        button != nullptr && button->getButtonText() == buttonText)
                    {
                        button->triggerClick();
                        return true;
                    }
        return false;
    }

    juce::ApplicationProperties properties;
    std::unique_ptr<StandaloneFilterWindow> window;
    PaintProbe probe;
};

void reportAnswers (benchmark::State& state, const std::vector<double>& answers)
{
    state.counters["exposes"] = (double) answers.size();
    state.counters["longest_stall_ms"] =
        answers.empty() ? 0.0 : *std::max_element (answers.begin(), answers.end());
    state.counters["stalls_over_100ms"] =
        (double) std::count_if (answers.begin(), answers.end(), [] (double ms) { return ms > 100.0; });
}

bool Program::openAndWaitForTheDevice()
{
    open();
    return runProgramLoopUntil ([&] { return painted() && deviceRunning(); }, 30'000);
}

// "Load new" of a generated bank, confirmed as the user does, with the device playing, in place of the
// default bank or of a generated bank of the second argument's size.
void BM_ProgramAnswerDuringBankLoad (benchmark::State& state)
{
    const PrivateHome home{"kestrova-bench"};
    const juce::ScopedJuceInitialiser_GUI framework;
    const auto numPresets = static_cast<int> (state.range (0));
    const auto numPrevious = static_cast<int> (state.range (1));
    std::vector<double> answers;
    double loadMs = 0.0;
    double resident = 0.0;

    for (auto _ : state)
    {
        Program program;
        if (!program.openAndWaitForTheDevice())
        {
            state.SkipWithError ("the window did not show or the device did not start");
            return;
        }
        // The start-up warnings come and go first.
        runProgramLoopUntil ([] { return false; }, 1500);
        for (int alert = 0; alert < 10 && program.alertOpen(); ++alert)
        {
            for (const auto* button : {"OK", "Ok", "Close"})
                Program::press ({}, button);
            runProgramLoopUntil ([] { return false; }, 200);
        }

        // The bank the load replaces, when there is one: its plug-ins go while the new bank's are made.
        if (numPrevious > 0)
        {
            program.processor().postMessage (new LoadNewPresetBank (generateBank (numPrevious), {}));
            if (!runProgramLoopUntil ([&] { return Program::press ("Load a Preset Bank", "Ok"); }, 30'000) ||
                !runProgramLoopUntil ([&] { return program.loaded (numPrevious); }))
            {
                state.SkipWithError ("the bank to replace did not load");
                return;
            }
        }

        Exposer exposer (*program.window, program.probe);
        program.processor().postMessage (new LoadNewPresetBank (generateBank (numPresets), {}));
        if (!runProgramLoopUntil ([&] { return Program::press ("Load a Preset Bank", "Ok"); }, 30'000))
        {
            state.SkipWithError ("the confirmation did not show");
            return;
        }
        const auto started = Clock::now();
        const auto loaded = runProgramLoopUntil ([&] { return program.loaded (numPresets); });
        loadMs = millisecondsSince (started);
        // The replaced bank's plug-ins are still leaving, and the heap is handed back after them: the
        // window is timed until the graph has stood still for a while.
        auto& graph = program.processor().getPluginHost().getGraph();
        auto nodes = graph.getNumNodes();
        auto stillSince = Clock::now();
        runProgramLoopUntil (
            [&]
            {
                if (std::exchange (nodes, graph.getNumNodes()) != nodes)
                    stillSince = Clock::now();
                return millisecondsSince (stillSince) > settledMs;
            });
        answers = exposer.stopAndTakeAnswers();
        resident = bank_load::residentMiB();
        if (!loaded)
        {
            state.SkipWithError ("the bank did not load");
            return;
        }
    }

    state.counters["load_ms"] = loadMs;
    state.counters["resident_mib"] = resident;
    reportAnswers (state, answers);
}

// Three saves in a row of a session with a large bank, with the device playing, nothing changed between
// them but the first: in the background, as the timer saves every 10 s (second argument 1), or at once,
// as the quit saves (0). The longest stall of the window while they run, and the longest save from its
// start to the settings file written.
void BM_ProgramBackgroundSave (benchmark::State& state)
{
    const PrivateHome home{"kestrova-bench"};
    const juce::ScopedJuceInitialiser_GUI framework;
    const auto numPresets = static_cast<int> (state.range (0));
    const auto inBackground = state.range (1) != 0;
    constexpr int saves = 3;
    std::vector<double> answers;
    double longestSaveMs = 0.0;

    for (auto _ : state)
    {
        Program program;
        if (!program.openAndWaitForTheDevice())
        {
            state.SkipWithError ("the window did not show or the device did not start");
            return;
        }
        program.processor().postMessage (new LoadNewPresetBank (generateBank (numPresets), {}));
        if (!runProgramLoopUntil ([&] { return Program::press ("Load a Preset Bank", "Ok"); }, 30'000) ||
            !runProgramLoopUntil ([&] { return program.loaded (numPresets); }))
        {
            state.SkipWithError ("the bank did not load");
            return;
        }
        runProgramLoopUntil ([] { return false; }, settledMs);

        auto& holder = *program.window->getPluginHolder();
        const auto settingsFile = program.properties.getUserSettings()->getFile();
        Exposer exposer (*program.window, program.probe);
        for (int save = 0; save < saves; ++save)
        {
            runProgramLoopUntil ([] { return false; }, 300);
            const auto started = Clock::now();
            if (inBackground)
                holder.savePluginStateInBackground();
            else
                holder.savePluginState();
            runProgramLoopUntil ([&] { return !holder.isSavingInBackground(); });
            longestSaveMs = std::max (longestSaveMs, millisecondsSince (started));
            if (!settingsFile.existsAsFile())
            {
                state.SkipWithError ("the session was not saved");
                return;
            }
        }
        answers = exposer.stopAndTakeAnswers();
    }

    state.counters["longest_save_ms"] = longestSaveMs;
    reportAnswers (state, answers);
}

// The saved state of a processor whose bank is the generated one.
juce::String savedStateWithBank (int numPresets)
{
    // Never played, it makes no plug-in.
    KestrovaAudioProcessor processor (createDefaultProcessorServices());
    auto state = processor.getModel().getState();
    state.removeChild (state.getChildWithName (IDs::PRESET_BANK), nullptr);
    state.appendChild (generateBank (numPresets), nullptr);
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    return saved.toBase64Encoding();
}

// Start-up with a saved bank of the given size (0: the default bank): when the window shows, when the
// first start-up warning shows and when the load ends, all from the start; every expose after the window
// shows is timed.
void BM_ProgramStartWithBank (benchmark::State& state)
{
    const PrivateHome home{"kestrova-bench"};
    const juce::ScopedJuceInitialiser_GUI framework;
    const auto numPresets = static_cast<int> (state.range (0));
    const auto saved = numPresets > 0 ? savedStateWithBank (numPresets) : juce::String();
    std::vector<double> answers;
    double shownMs = 0.0, loadMs = 0.0, alertMs = 0.0;

    for (auto _ : state)
    {
        Program program;
        if (saved.isNotEmpty())
            program.properties.getUserSettings()->setValue (IDs::filterState.toString(), saved);

        const auto started = Clock::now();
        program.open();
        std::optional<Exposer> exposer;
        std::optional<double> alertShown;
        const auto expected = numPresets > 0 ? numPresets : -1;
        const auto loaded = runProgramLoopUntil (
            [&]
            {
                if (!exposer && program.painted())
                {
                    shownMs = millisecondsSince (started);
                    exposer.emplace (*program.window, program.probe);
                }
                if (!alertShown && program.alertOpen())
                    alertShown = millisecondsSince (started);
                return exposer && program.deviceRunning() &&
                       (expected < 0 ? !program.processor().getModel().getState().hasProperty (bankLoading)
                                     : program.loaded (expected));
            });
        loadMs = millisecondsSince (started);
        alertMs = alertShown.value_or (0.0);
        if (exposer)
            answers = exposer->stopAndTakeAnswers();
        if (!loaded)
        {
            state.SkipWithError ("the bank did not load");
            return;
        }
    }

    state.counters["window_shown_ms"] = shownMs;
    state.counters["load_end_ms"] = loadMs;
    state.counters["alert_shown_ms"] = alertMs;
    reportAnswers (state, answers);
}
} // namespace

BENCHMARK (BM_ProgramAnswerDuringBankLoad)
    ->ArgNames ({"presets", "replaced"})
    ->Args ({400, 0})
    ->Args ({1000, 0})
    ->Args ({400, 1000})
    ->Iterations (1)
    ->UseRealTime()
    ->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ProgramBackgroundSave)
    ->ArgNames ({"presets", "background"})
    ->Args ({1000, 0})
    ->Args ({1000, 1})
    ->Iterations (1)
    ->UseRealTime()
    ->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ProgramStartWithBank)
    ->Arg (0)
    ->Arg (1000)
    ->Iterations (1)
    ->UseRealTime()
    ->Unit (benchmark::kMillisecond);
