// The program's own window, plug-in holder and sound device, run by the framework's message loop, while a
// session with a large bank is saved. How the window answers meanwhile, and while a bank loads or the
// program starts, is timed on the program's binary itself (scripts/window-answer), never here: a loop run
// by a benchmark wakes where the program's would sleep. The window needs a window manager and the device a
// sound device: run it under tests/support/own-display, with ALSA's null device or a null sink.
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

#include <algorithm>
#include <atomic>
#include <chrono>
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

bool Program::openAndWaitForTheDevice()
{
    open();
    return runProgramLoopUntil ([&] { return painted() && deviceRunning(); }, 30'000);
}

// Three saves in a row of a session with a large bank, with the device playing, nothing changed between
// them but the first: in the background, as the timer saves every 10 s (second argument 1), or at once,
// as the quit saves (0). The longest save from its start to the settings file written.
void BM_ProgramBackgroundSave (benchmark::State& state)
{
    const PrivateHome home{"kestrova-bench"};
    const juce::ScopedJuceInitialiser_GUI framework;
    const auto numPresets = static_cast<int> (state.range (0));
    const auto inBackground = state.range (1) != 0;
    constexpr int saves = 3;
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
    }

    state.counters["longest_save_ms"] = longestSaveMs;
}

} // namespace

BENCHMARK (BM_ProgramBackgroundSave)
    ->ArgNames ({"presets", "background"})
    ->Args ({1000, 0})
    ->Args ({1000, 1})
    ->Iterations (1)
    ->UseRealTime()
    ->Unit (benchmark::kMillisecond);
