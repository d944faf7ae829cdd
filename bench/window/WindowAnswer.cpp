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
#include "ProgramDesktop.h"
#include "ProgramProcess.h"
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

constexpr auto programTitle = "Kestrova";
constexpr auto nodeAddedLine = "Node added: ";
constexpr double shortWaitMs = 30'000.0;
constexpr double loadBoundMs = 600'000.0;
constexpr double settleMs = 400.0;
constexpr double idleMs = 5'000.0;
constexpr double afterLoadMs = 3'000.0;
constexpr double exitBoundMs = 20'000.0;
constexpr int squareSide = 24;

// Places in the program's window at its first size, from its top-left corner. The squares lie where a load
// paints nothing by itself: a part of the preset list and the middle of the mapping grid.
struct Spot
{
    int x, y;
};
constexpr Spot loadButton{212, 145};
constexpr Spot declineUsageData{414, 366};
constexpr Spot firstMenuItem{20, 12};
constexpr Spot chooserFileBox{308, 436};
constexpr Spot presetListSquare{76, 370};
constexpr Spot mappingGridSquare{531, 354};

struct Bank
{
    std::filesystem::path file;
    int presets = 0;
};

double largest (const std::vector<double>& values)
{
    return values.empty() ? 0.0 : *std::max_element (values.begin(), values.end());
}

bool waitFor (const std::function<bool()>& condition, double boundMs)
{
    const auto start = nowMs();
    while (!condition())
    {
        if (nowMs() - start > boundMs)
            return false;
        sleepMs (5.0);
    }
    return true;
}

class Session
{
public:
    explicit Session (const std::string& executable)
        : program (executable, logFolder())
    {
    }

    static std::string logFolder()
    {
        const auto* home = std::getenv ("HOME");
        return std::string (home != nullptr ? home : "") + "/.config/Brivo Zuvuveriziz";
    }

    // Until the window shows; where it lies is read again before each use, since the window manager
    // places and frames it after it first shows.
    bool waitForWindow()
    {
        return waitFor (
            [&]
            {
                main = desktop.windowTitled (program.pid(), programTitle);
                return main.has_value();
            },
            shortWaitMs);
    }

    ScreenWindow mainWindow()
    {
        if (auto shown = desktop.windowTitled (program.pid(), programTitle))
            main = shown;
        return *main;
    }

    // Closes the start-up alerts with Return, as they come one after the other, and declines the usage
    // data when that is asked.
    void dismissStartUp()
    {
        auto quietSince = nowMs();
        while (nowMs() - quietSince < 8'000.0)
        {
            // The key goes to the alert once the window manager has given it the focus.
            if (const auto alert = otherWindow(); alert && hasFocus (alert->id))
            {
                sleepMs (1'500.0);
                desktop.tap (XK_Return);
                quietSince = nowMs();
            }
            sleepMs (300.0);
        }
        clickAt (declineUsageData);
        sleepMs (1'000.0);
    }

    // "Load new" up to the confirmation; false when a step did not show, told on the error output.
    bool chooseBank (const Bank& bank)
    {
        // A click may come while the view still fades the start's overlay out, and a menu takes none in its
        // first moments, lest the click that opened it choose an item: each step is tried again.
        std::optional<ScreenWindow> chooser;
        for (int attempt = 0; attempt < 4 && !chooser; ++attempt)
        {
            if (attempt > 0)
                desktop.tap (XK_Escape);
            clickAt (loadButton);
            const auto menu = waitForOtherWindow ("", 3'000.0);
            if (!menu)
                continue;
            sleepMs (800.0);
            desktop.click (menu->x + firstMenuItem.x, menu->y + firstMenuItem.y);
            chooser = waitForOtherWindow ("Load New Preset Bank", 5'000.0);
        }
        if (!chooser)
            return told ("the chooser did not show");
        // The box may not have the keys yet when the first click comes: its text is typed again.
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            sleepMs (settleMs);
            desktop.click (chooser->x + chooserFileBox.x, chooser->y + chooserFileBox.y);
            sleepMs (settleMs);
            desktop.tap (XK_End);
            for (int erased = 0; erased < 40; ++erased)
                desktop.tap (XK_BackSpace);
            desktop.type (bank.file.filename().string());
            sleepMs (200.0);
            desktop.tap (XK_Return);
            if (waitForOtherWindow ("Load a Preset Bank", 5'000.0))
            {
                sleepMs (settleMs);
                return true;
            }
        }
        return told ("the confirmation did not show");
    }

    // "Ok", and the milliseconds until every plug-in of the bank is made.
    std::optional<double> confirmAndLoad (const Bank& bank)
    {
        const auto before = program.logLinesWith (nodeAddedLine);
        const auto confirmed = nowMs();
        desktop.tap (XK_Return);
        if (!waitFor ([&] { return program.logLinesWith (nodeAddedLine) >= before + bank.presets; },
                      loadBoundMs))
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

    ProgramDesktop desktop;
    ProgramProcess program;
    std::optional<ScreenWindow> main;

private:
    static bool told (const char* what)
    {
        std::fprintf (stderr, "window-answer: %s\n", what);
        return false;
    }

    void clickAt (Spot spot)
    {
        const auto window = mainWindow();
        desktop.click (window.x + spot.x, window.y + spot.y);
    }

    bool hasFocus (::Window window)
    {
        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus (desktop.connection(), &focus, &revert);
        return focus == window;
    }

    // A window of the program other than the main one: any, or the one with this title.
    std::optional<ScreenWindow> otherWindow (const std::string& title = {})
    {
        for (const auto& window : desktop.windowsOf (program.pid()))
            if (window.id != main->id && (title.empty() || window.title == title))
                return window;
        return std::nullopt;
    }

    // Until a window of the program other than the main one shows: any (a menu), or the one with this title.
    std::optional<ScreenWindow> waitForOtherWindow (const std::string& title, double boundMs = shortWaitMs)
    {
        std::optional<ScreenWindow> found;
        int nudges = 0;
        waitFor (
            [&]
            {
                // Setting up, the pointer stirs as a hand's does: the program may leave what it was sent
                // unread until more comes.
                if (++nudges % 40 == 0)
                    desktop.nudgePointer();
                found = otherWindow (title);
                return found.has_value();
            },
            boundMs);
        return found;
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
        const auto before = session.program.logLinesWith (nodeAddedLine);
        const auto confirmed = nowMs();
        session.desktop.tap (XK_Return);
        waitFor ([&] { return session.desktop.windowsOf (session.program.pid()).size() == 1; }, shortWaitMs);
        probe.emplace (session.program.pid(), session.main->id);
        const auto loaded =
            waitFor ([&] { return session.program.logLinesWith (nodeAddedLine) >= before + bank.presets; },
                     loadBoundMs);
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
    const auto loaded =
        waitFor ([&] { return session.program.logLinesWith (nodeAddedLine) >= presets; }, loadBoundMs);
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
    const std::filesystem::path file (argv[index]);
    // The banks are named after their size: bank400.xml.
    const auto stem = file.stem().string();
    return Bank{file, std::atoi (stem.c_str() + stem.find_first_of ("0123456789"))};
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
