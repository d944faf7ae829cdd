#include "tests/support/ServerWindows.h"
#include "tests/support/MessageLoopWaits.h"

#include <X11/Xlib.h>

bool isMappedOnServer (const juce::Component& component)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;

    XWindowAttributes attributes{};
    const auto window = (Window) (juce::pointer_sized_uint) component.getWindowHandle();
    const auto found = window != 0 && XGetWindowAttributes (display, window, &attributes) != 0;
    XCloseDisplay (display);
    return found && attributes.map_state != IsUnmapped;
}

bool waitForTheWindowManager()
{
    juce::DocumentWindow probe ("Probe", juce::Colours::black, 0, true);
    probe.setSize (10, 10);
    probe.setVisible (true);
    return messageLoop::runUntil ([&] { return isMappedOnServer (probe); });
}

bool activateOnServer (juce::Component& window)
{
    auto checks = 0;
    return messageLoop::runUntil (
        [&]
        {
            auto* peer = window.getPeer();
            if (peer != nullptr && peer->isFocused() && juce::Process::isForegroundProcess())
                return true;
            if (checks++ % 20 == 0 && isMappedOnServer (window))
                window.toFront (true);
            return false;
        });
}

juce::Point<int> originOnServer (const juce::Component& component)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return {};

    int x = 0;
    int y = 0;
    Window child = 0;
    const auto window = (Window) (juce::pointer_sized_uint) component.getWindowHandle();
    if (window != 0)
        XTranslateCoordinates (display, window, DefaultRootWindow (display), 0, 0, &x, &y, &child);
    XCloseDisplay (display);
    return {x, y};
}
