#include "KeyProbe.h"

#include "ProgramDesktop.h"

#include <X11/keysym.h>

#include <functional>

namespace window_answer
{
namespace
{
    constexpr double betweenRoundsMs = 150.0;
    constexpr double readEveryMs = 1.0;
} // namespace

KeyProbe::KeyProbe (int programPid, ::Window window)
    : pid (programPid)
    , mainWindow (window)
    , thread ([this] { run(); })
{
}

KeyProbe::~KeyProbe()
{
    stop();
}

KeyProbe::Waits KeyProbe::stop()
{
    running = false;
    if (thread.joinable())
        thread.join();
    return waits;
}

void KeyProbe::run()
{
    ProgramDesktop desktop;
    if (!desktop.isOpen())
        return;

    // Taps the key and times until the screen shows it; false when it did not before the probe stopped.
    const auto timeKey =
        [&] (unsigned long keysym, std::vector<double>& into, const std::function<bool()>& shown)
    {
        const auto pressed = nowMs();
        desktop.tap (keysym);
        while (running && !shown())
            sleepMs (readEveryMs);
        into.push_back (nowMs() - pressed);
        return running.load();
    };
    const auto menu = [&]() -> std::optional<ScreenWindow>
    {
        for (const auto& window : desktop.windowsOf (pid))
            if (window.id != mainWindow)
                return window;
        return std::nullopt;
    };

    while (running)
    {
        if (!timeKey (XK_F10, waits.f10, [&] { return menu().has_value(); }))
            break;
        const auto opened = menu();
        if (!opened)
            continue;
        const auto before = desktop.digestOf (opened->x, opened->y, opened->width, opened->height);
        if (!timeKey (XK_Down, waits.down,
                      [&] {
                          return desktop.digestOf (opened->x, opened->y, opened->width, opened->height) !=
                                 before;
                      }))
            break;
        if (!timeKey (XK_Escape, waits.escape, [&] { return !menu().has_value(); }))
            break;
        sleepMs (betweenRoundsMs);
    }
    // A menu left open goes with the program.
    desktop.releaseAll();
}
} // namespace window_answer
