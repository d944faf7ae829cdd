#include "ProgramSession.h"

#include <X11/keysym.h>

#include <cstdio>
#include <cstdlib>

namespace window_answer
{
namespace
{
    constexpr double settleMs = 400.0;
    // A start on a loaded machine, with the sound libraries' own waits.
    constexpr double startBoundMs = 120'000.0;
    constexpr auto nodeAddedLine = "Node added: ";
} // namespace

Bank bankNamedBySize (const std::filesystem::path& file)
{
    const auto stem = file.stem().string();
    const auto digits = stem.find_first_of ("0123456789");
    return {file, digits == std::string::npos ? 0 : std::atoi (stem.c_str() + digits)};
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

ProgramSession::ProgramSession (const std::string& executable)
    : program (executable, logFolder())
{
}

std::string ProgramSession::logFolder()
{
    const auto* home = std::getenv ("HOME");
    return std::string (home != nullptr ? home : "") + "/.config/Brivo Zuvuveriziz";
}

bool ProgramSession::waitForWindow()
{
    return waitFor (
               [&]
               {
                   main = desktop.windowTitled (program.pid(), programTitle);
                   return main.has_value() || !program.isRunning();
               },
               shortWaitMs) &&
           main.has_value();
}

ScreenWindow ProgramSession::mainWindow()
{
    if (auto shown = desktop.windowTitled (program.pid(), programTitle))
        main = shown;
    return *main;
}

void ProgramSession::clickAt (Spot spot)
{
    const auto window = mainWindow();
    desktop.click (window.x + spot.x, window.y + spot.y);
}

void ProgramSession::dismissStartUp()
{
    auto quietSince = nowMs();
    while (nowMs() - quietSince < 8'000.0 && program.isRunning())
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

bool ProgramSession::hasFocus (::Window window)
{
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus (desktop.connection(), &focus, &revert);
    return focus == window;
}

std::optional<ScreenWindow> ProgramSession::otherWindow (const std::string& title)
{
    for (const auto& window : desktop.windowsOf (program.pid()))
        if (window.id != main->id && (title.empty() || window.title == title))
            return window;
    return std::nullopt;
}

std::optional<ScreenWindow> ProgramSession::waitForOtherWindow (const std::string& title, double boundMs)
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
            return found.has_value() || !program.isRunning();
        },
        boundMs);
    return found;
}

std::optional<ScreenWindow> ProgramSession::openChooser (bool itemByReturn)
{
    // A click may come while the view still fades the start's overlay out, and a menu takes none in its
    // first moments, lest the click that opened it choose an item: each step is tried again.
    for (int attempt = 0; attempt < 4 && program.isRunning(); ++attempt)
    {
        if (attempt > 0)
            desktop.tap (XK_Escape);
        clickAt (loadButton);
        const auto menu = waitForOtherWindow ("", 3'000.0);
        if (!menu)
            continue;
        sleepMs (800.0);
        // The menu opens with its first item selected.
        if (itemByReturn)
            desktop.tap (XK_Return);
        else
            desktop.click (menu->x + firstMenuItem.x, menu->y + firstMenuItem.y);
        if (auto chooser = waitForOtherWindow (chooserTitle, 5'000.0))
            return chooser;
    }
    return std::nullopt;
}

bool ProgramSession::enterInChooser (const ScreenWindow& chooser, const std::string& text)
{
    for (int attempt = 0; attempt < 3 && program.isRunning(); ++attempt)
    {
        sleepMs (settleMs);
        desktop.click (chooser.x + chooserFileBox.x, chooser.y + chooserFileBox.y);
        sleepMs (settleMs);
        desktop.tap (XK_End);
        for (int erased = 0; erased < 40; ++erased)
            desktop.tap (XK_BackSpace);
        desktop.type (text);
        sleepMs (200.0);
        desktop.tap (XK_Return);
        if (waitForOtherWindow (questionTitle, 5'000.0))
            return true;
    }
    return false;
}

bool ProgramSession::chooseBank (const Bank& bank)
{
    const auto chooser = openChooser();
    if (!chooser)
    {
        std::fprintf (stderr, "window-answer: the chooser did not show\n");
        return false;
    }
    if (!enterInChooser (*chooser, bank.file.filename().string()))
    {
        std::fprintf (stderr, "window-answer: the confirmation did not show\n");
        return false;
    }
    sleepMs (settleMs);
    return true;
}

int ProgramSession::pluginsMade()
{
    return program.logLinesWith (nodeAddedLine);
}
} // namespace window_answer
