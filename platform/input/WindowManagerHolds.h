#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace input
{
// A window manager moves a window for the user, by its keyboard move or by a drag with Alt held, while it
// holds the keyboard and the pointer, and tells the window's new place only once it has let them go: a move
// told with no mouse button down can still be the user's. While this lives, each window of the program that
// a hold takes the keyboard focus or the pointer from is told to `onHeld`, before the framework handles the
// event; the window manager's own placement of a window takes neither. Message thread; one at a time: a
// second one while one lives does nothing.
class WindowManagerHolds
{
public:
    // Opens the framework's display when it is not open yet.
    explicit WindowManagerHolds (std::function<void (juce::Component& window)> onHeld);
    ~WindowManagerHolds();

private:
    std::function<void (juce::Component&)> held;

    JUCE_DECLARE_NON_COPYABLE (WindowManagerHolds)
};
} // namespace input
