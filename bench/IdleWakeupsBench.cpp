#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/PrivateHome.h"

#include "lookandfeel/KestrovaLookAndFeel.h"
#include "ui/KestrovaEditor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <unistd.h>

namespace
{
// Context switches of every thread of this process so far, by thread id, with the thread's name.
struct ThreadSwitches
{
    std::string name;
    long switches = 0;
};

std::map<std::string, ThreadSwitches> readThreadSwitches()
{
    std::map<std::string, ThreadSwitches> threads;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator ("/proc/self/task", error))
    {
        ThreadSwitches thread;
        std::getline (std::ifstream (task.path() / "comm"), thread.name);
        std::ifstream status (task.path() / "status");
        for (std::string line; std::getline (status, line);)
            for (const auto* key : {"voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:"})
                if (line.rfind (key, 0) == 0)
                    thread.switches += std::stol (line.substr (std::char_traits<char>::length (key)));
        threads[task.path().filename()] = thread;
    }
    return threads;
}

// Callbacks a second that the running timers of the editor's components and of the processor ask
// for. The framework's own timers (one per native window for its vertical blank) are not among them.
double ownTimerCallbacksPerSecond (juce::Component& root, KestrovaAudioProcessor& processor)
{
    double perSecond = 0.0;
    const auto add = [&perSecond] (int intervalMs)
    {
        if (intervalMs > 0)
            perSecond += 1000.0 / intervalMs;
    };
    std::function<void (juce::Component&)> visit = [&] (juce::Component& component)
    {
        if (auto* timer = dynamic_cast<juce::Timer*> (&component))
            add (timer->getTimerInterval());
        for (auto* child : component.getChildren())
            visit (*child);
    };
    visit (root);
    for (int timerId = 0; timerId < 32; ++timerId)
        add (processor.getTimerInterval (timerId));
    return perSecond;
}

struct IdleFigures
{
    std::map<std::string, double> wakeupsByKind;
    double wakeups = 0.0;
    double cpuPercent = 0.0;
    double ownTimerCallbacks = 0.0;
};

double processCpuSeconds()
{
    timespec now{};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &now);
    return (double) now.tv_sec + (double) now.tv_nsec * 1e-9;
}

// Shows the window that makeWindow puts on the desktop and leaves it alone: how often each kind of
// thread wakes, per second, while nothing changes after start-up. The message loop runs as the
// program runs it, sleeping until an event comes (the tests' waits poll it instead), so each call
// has a framework of its own: a stopped loop does not run again.
template <typename MakeWindow>
IdleFigures measureIdle (int idleMs, MakeWindow makeWindow)
{
    constexpr int settleMs = 3000;
    const juce::ScopedJuceInitialiser_GUI framework;
    auto window = makeWindow();

    std::map<std::string, ThreadSwitches> before, after;
    double cpuBefore = 0.0, cpuAfter = 0.0;
    IdleFigures figures;
    juce::Timer::callAfterDelay (settleMs,
                                 [&]
                                 {
                                     before = readThreadSwitches();
                                     cpuBefore = processCpuSeconds();
                                 });
    juce::Timer::callAfterDelay (settleMs + idleMs,
                                 [&]
                                 {
                                     cpuAfter = processCpuSeconds();
                                     after = readThreadSwitches();
                                     figures.ownTimerCallbacks = window->ownTimerCallbacksPerSecond();
                                     juce::MessageManager::getInstance()->stopDispatchLoop();
                                 });
    juce::MessageManager::getInstance()->runDispatchLoop();
    window.reset();

    // Threads are grouped by name; the message thread is the process's first.
    for (const auto& [id, thread] : after)
    {
        const auto earlier = before.find (id);
        const auto woken = thread.switches - (earlier != before.end() ? earlier->second.switches : 0);
        const auto kind = id == std::to_string (getpid()) ? std::string ("message") : thread.name;
        figures.wakeupsByKind[kind] += woken * 1000.0 / idleMs;
        figures.wakeups += woken * 1000.0 / idleMs;
    }
    figures.cpuPercent = (cpuAfter - cpuBefore) * 100.0 * 1000.0 / idleMs;
    return figures;
}

// The processor with its editor on screen, no controller and no sound device.
struct EditorWindow
{
    EditorWindow()
        : processor (servicesWithLook())
        , editor (processor, processor)
    {
        editor.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor.setVisible (true);
    }

    static ProcessorServices servicesWithLook()
    {
        auto services = createTestServices();
        services.createLookAndFeel = [] { return std::make_unique<KestrovaLookAndFeel>(); };
        return services;
    }

    double ownTimerCallbacksPerSecond() { return ::ownTimerCallbacksPerSecond (editor, processor); }

    KestrovaAudioProcessor processor;
    KestrovaEditor editor;
};

// The reference: a window of the framework's of the same size with nothing in it.
struct BareWindow
{
    explicit BareWindow (juce::Rectangle<int> bounds)
    {
        window.setBounds (bounds);
        window.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        window.setVisible (true);
    }

    double ownTimerCallbacksPerSecond() { return 0.0; }

    juce::Component window;
};

void report (benchmark::State& state, const std::string& prefix, const IdleFigures& figures)
{
    for (const auto& [kind, perSecond] : figures.wakeupsByKind)
    {
        auto name = prefix + "wakeups/s_" + kind;
        std::replace (name.begin(), name.end(), ' ', '_');
        state.counters[name] = perSecond;
    }
    state.counters[prefix + "wakeups/s_all"] = figures.wakeups;
    state.counters[prefix + "cpu_%"] = figures.cpuPercent;
}

// The idle processor with its editor beside a bare window of the same size, the framework's least
// (it wakes for every window's vertical blank, whether anything changed or not).
void BM_IdleWakeups (benchmark::State& state)
{
    const auto idleMs = static_cast<int> (state.range (0));
    const PrivateHome home{"kestrova-bench"};

    for (auto _ : state)
    {
        juce::Rectangle<int> bounds;
        const auto editor = measureIdle (idleMs,
                                         [&]
                                         {
                                             auto window = std::make_unique<EditorWindow>();
                                             bounds = window->editor.getBounds();
                                             return window;
                                         });
        const auto bare = measureIdle (idleMs, [&] { return std::make_unique<BareWindow> (bounds); });

        report (state, "", editor);
        report (state, "bare_", bare);
        state.counters["own_timer_callbacks/s"] = editor.ownTimerCallbacks;
        state.counters["wakeups_to_bare"] = bare.wakeups > 0.0 ? editor.wakeups / bare.wakeups : 0.0;
    }
}
} // namespace

BENCHMARK (BM_IdleWakeups)->Arg (10000)->Iterations (1)->UseRealTime()->Unit (benchmark::kMillisecond);
