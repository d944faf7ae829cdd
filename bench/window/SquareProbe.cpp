#include "SquareProbe.h"

#include "ProgramDesktop.h"

#include <algorithm>

namespace window_answer
{
namespace
{
    // No program paints this.
    constexpr unsigned long magenta = 0xff00ff;
    constexpr double coveredMs = 3.0;
    constexpr double betweenProbesMs = 20.0;
    constexpr double readEveryMs = 0.5;
} // namespace

SquareProbe::SquareProbe (std::vector<Square> squaresOnScreen)
    : squares (std::move (squaresOnScreen))
    , thread ([this] { run(); })
{
}

SquareProbe::~SquareProbe()
{
    stop();
}

std::vector<double> SquareProbe::stop()
{
    running = false;
    if (thread.joinable())
        thread.join();
    return answers;
}

void SquareProbe::run()
{
    ProgramDesktop desktop;
    if (!desktop.isOpen())
        return;
    auto* display = desktop.connection();
    XSetWindowAttributes attributes{};
    // Unmanaged, so that no window manager takes part in covering.
    attributes.override_redirect = True;
    attributes.background_pixel = magenta;
    std::vector<::Window> covers;
    for (const auto& square : squares)
        covers.push_back (XCreateWindow (display, DefaultRootWindow (display), square.x, square.y,
                                         (unsigned) square.size, (unsigned) square.size, 0, CopyFromParent,
                                         InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel,
                                         &attributes));
    const auto anyUncoveredLeft = [&]
    {
        return std::any_of (
            squares.begin(), squares.end(),
            [&] (const Square& square)
            { return desktop.pixelAt (square.x + square.size / 2, square.y + square.size / 2) == magenta; });
    };

    while (running)
    {
        for (const auto cover : covers)
            XMapRaised (display, cover);
        XSync (display, False);
        sleepMs (coveredMs);
        for (const auto cover : covers)
            XUnmapWindow (display, cover);
        XSync (display, False);
        const auto uncovered = nowMs();
        while (running && anyUncoveredLeft())
            sleepMs (readEveryMs);
        answers.push_back (nowMs() - uncovered);
        sleepMs (betweenProbesMs);
    }
    for (const auto cover : covers)
        XDestroyWindow (display, cover);
    XSync (display, False);
}
} // namespace window_answer
