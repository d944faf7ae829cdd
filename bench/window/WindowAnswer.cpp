// Does the program's window answer while a bank loads, as a user sees it? Starts the program's binary,
// drives "Load new" by XTest as a user does (the load button, its menu, the chooser, "Ok") and, while the
// bank loads, either times how long uncovered squares of the window take to be painted again, read back
// from the screen, or times the menu's keys. Also times a start on a session with a large bank and the end
// after a SIGTERM. Run it under tests/support/own-display, in a fresh home with ALSA's null device as the
// sound output; scripts/window-answer does all that. Prints one line of figures per run.
//
//   kestrova_window_answer PROGRAM squares BANK [REPLACED_BANK]   the window during a "Load new"
//   kestrova_window_answer PROGRAM keys BANK [REPLACED_BANK]      the keys, then the end after a SIGTERM
//   kestrova_window_answer PROGRAM start PRESETS                  a start on the session in the home
#include "KeyProbe.h"
#include "ProgramSession.h"
#include "SquareProbe.h"

#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace
{
using namespace window_answer;

constexpr double loadBoundMs = 600'000.0;
constexpr double idleMs = 5'000.0;
constexpr double afterLoadMs = 3'000.0;
constexpr double exitBoundMs = 20'000.0;
constexpr int squareSide = 24;

// The squares lie where a load paints nothing by itself: a part of the preset list and the middle of the
// mapping grid.
constexpr Spot presetListSquare{76, 370};
constexpr Spot mappingGridSquare{531, 354};

double largest (const std::vector<double>& values)
{
    return values.empty() ? 0.0 : *std::max_element (values.begin(), values.end());
}

class Session : public ProgramSession
{
public:
    using ProgramSession::ProgramSession;

    // "Ok", and the milliseconds until every plug-in of the bank is made.
    std::optional<double> confirmAndLoad (const Bank& bank)
    {
        const auto before = pluginsMade();
        const auto confirmed = nowMs();
        desktop.tap (XK_Return);
        if (!waitFor ([&] { return pluginsMade() >= before + bank.presets; }, loadBoundMs))
            return std::nullopt;
        return nowMs() - confirmed;
    }

    std::vector<SquareProbe::Square> squares()
    {
        const auto window = mainWindow();
        std::vector<SquareProbe::Square> placed;
        for (const auto spot : {presetListSquare, mappingGridSquare})
            placed.push_back ({window.x + spot.x, window.y + spot.y, squareSide});
        return placed;
    }
};

int fail (const char* what)
{
    std::fprintf (stderr, "window-answer: %s\n", what);
    return 1;
}

// The program started with its alerts closed, and the replaced bank loaded when there is one.
bool prepare (Session& session, const std::optional<Bank>& replaced)
{
    if (!session.waitForWindow())
        return false;
    session.dismissStartUp();
    if (!replaced)
        return true;
    if (!session.chooseBank (*replaced) || !session.confirmAndLoad (*replaced))
        return false;
    sleepMs (2'000.0);
    return true;
}

int measureSquares (const std::string& executable, const Bank& bank, const std::optional<Bank>& replaced)
{
    Session session (executable);
    if (!prepare (session, replaced) || !session.chooseBank (bank))
        return fail ("the program did not come to the confirmation");
    auto& program = session.program;
    SquareProbe probe (session.squares());
    // The plug-ins are made on the message thread.
    const auto loadCpuBefore = program.messageThreadCpuSeconds();
    const auto loadMs = session.confirmAndLoad (bank);
    const auto loadCpu = program.messageThreadCpuSeconds() - loadCpuBefore;
    const auto residentAtEnd = program.residentMiB();
    // The replaced bank's plug-ins are still leaving, and the memory goes back after them.
    sleepMs (afterLoadMs);
    const auto answers = probe.stop();
    if (!loadMs)
        return fail ("the bank did not load");
    sleepMs (idleMs - afterLoadMs);
    const auto residentLater = program.residentMiB();
    const auto cpuIdleStart = program.cpuSeconds(), messageIdleStart = program.messageThreadCpuSeconds();
    sleepMs (idleMs);
    const auto idleCpu = (program.cpuSeconds() - cpuIdleStart) / (idleMs / 1000.0) * 100.0;
    const auto idleMessageCpu =
        (program.messageThreadCpuSeconds() - messageIdleStart) / (idleMs / 1000.0) * 100.0;
    std::printf ("squares presets=%d replaced=%d load_ms=%.0f longest_stall_ms=%.1f probes=%zu "
                 "stalls_over_100ms=%ld load_message_thread_cpu_s=%.2f rss_end_mib=%.1f rss_5s_mib=%.1f "
                 "idle_cpu_pct=%.1f idle_message_thread_cpu_pct=%.1f\n",
                 bank.presets, replaced ? replaced->presets : 0, *loadMs, largest (answers), answers.size(),
                 (long) std::count_if (answers.begin(), answers.end(), [] (double ms) { return ms > 100.0; }),
                 loadCpu, residentAtEnd, residentLater, idleCpu, idleMessageCpu);
    return 0;
}

int measureKeys (const std::string& executable, const Bank& bank, const std::optional<Bank>& replaced)
{
    Session session (executable);
    if (!prepare (session, replaced) || !session.chooseBank (bank))
        return fail ("the program did not come to the confirmation");
    std::optional<KeyProbe> probe;
    // The keys start once the confirmation has gone and the window has the focus again.
    const auto loadMs = [&]
    {
        const auto before = session.pluginsMade();
        const auto confirmed = nowMs();
        session.desktop.tap (XK_Return);
        waitFor ([&] { return session.desktop.windowsOf (session.program.pid()).size() == 1; }, shortWaitMs);
        probe.emplace (session.program.pid(), session.main->id);
        const auto loaded =
            waitFor ([&] { return session.pluginsMade() >= before + bank.presets; }, loadBoundMs);
        return loaded ? std::optional<double> (nowMs() - confirmed) : std::nullopt;
    }();
    const auto waits = probe->stop();
    const auto exitMs = session.program.terminate (exitBoundMs);
    if (!loadMs)
        return fail ("the bank did not load");
    std::printf (
        "keys presets=%d replaced=%d load_ms=%.0f rounds=%zu longest_f10_ms=%.1f longest_down_ms=%.1f "
        "longest_escape_ms=%.1f exit_after_load_ms=%.0f exit_code=%d\n",
        bank.presets, replaced ? replaced->presets : 0, *loadMs, waits.f10.size(), largest (waits.f10),
        largest (waits.down), largest (waits.escape), exitMs.value_or (-1.0),
        session.program.exitCode().value_or (-1));
    return 0;
}

int measureStart (const std::string& executable, int presets)
{
    const auto started = nowMs();
    Session session (executable);
    if (!session.waitForWindow())
        return fail ("the window did not show");
    const auto shownMs = nowMs() - started;
    const auto cpuBeforeWindow = session.program.cpuSeconds();
    SquareProbe probe (session.squares());
    const auto loaded = waitFor ([&] { return session.pluginsMade() >= presets; }, loadBoundMs);
    const auto loadMs = nowMs() - started;
    const auto answers = probe.stop();
    const auto exitMs = session.program.terminate (exitBoundMs);
    if (!loaded)
        return fail ("the session's bank did not load");
    std::printf ("start presets=%d window_shown_ms=%.0f cpu_before_window_s=%.2f load_end_ms=%.0f "
                 "longest_stall_ms=%.1f probes=%zu exit_ms=%.0f exit_code=%d\n",
                 presets, shownMs, cpuBeforeWindow, loadMs, largest (answers), answers.size(),
                 exitMs.value_or (-1.0), session.program.exitCode().value_or (-1));
    return 0;
}

std::optional<Bank> bankArgument (int argc, char** argv, int index)
{
    if (index >= argc)
        return std::nullopt;
    return bankNamedBySize (argv[index]);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 4)
    {
        std::fprintf (stderr, "usage: %s PROGRAM squares|keys BANK [REPLACED_BANK] | PROGRAM start PRESETS\n",
                      argv[0]);
        return 2;
    }
    const std::string executable = argv[1], scenario = argv[2];
    if (scenario == "start")
        return measureStart (executable, std::atoi (argv[3]));
    const auto bank = bankArgument (argc, argv, 3);
    const auto replaced = bankArgument (argc, argv, 4);
    if (scenario == "squares")
        return measureSquares (executable, *bank, replaced);
    if (scenario == "keys")
        return measureKeys (executable, *bank, replaced);
    return fail ("unknown scenario");
}
