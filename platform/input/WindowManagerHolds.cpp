// Compiled alone and without the precompiled header: the framework declares its X connection and its table
// of the X library's functions only to a unit that asks for the X headers before its own.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "platform/input/FrameworkDisplay.h"
#include "platform/input/WindowManagerHolds.h"

#include <utility>

namespace input
{
namespace
{
    using NextEvent = int (*) (::Display*, XEvent*);

    // Every event the framework takes from its display passes here, on the message thread, just before the
    // framework handles it.
    NextEvent frameworkNextEvent = nullptr;
    const std::function<void (juce::Component&)>* onHeld = nullptr;

    // The server tells a window it loses the focus or the pointer to a grab by these; the framework passes
    // them over.
    bool isTakenByAHold (const XEvent& event)
    {
        return (event.type == FocusOut && event.xfocus.mode == NotifyGrab) ||
               (event.type == LeaveNotify && event.xcrossing.mode == NotifyGrab);
    }

    int nextEventTellingOfHolds (::Display* display, XEvent* event)
    {
        const auto result = frameworkNextEvent (display, event);
        if (onHeld == nullptr || !isTakenByAHold (*event))
            return result;

        for (auto index = 0; index < juce::ComponentPeer::getNumPeers(); ++index)
            if (auto* peer = juce::ComponentPeer::getPeer (index);
                (::Window) (juce::pointer_sized_uint) peer->getNativeHandle() == event->xany.window)
            {
                (*onHeld) (peer->getComponent());
                break;
            }
        return result;
    }
} // namespace

WindowManagerHolds::WindowManagerHolds (std::function<void (juce::Component&)> onHeldToUse)
    : held (std::move (onHeldToUse))
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (onHeld != nullptr || frameworkDisplay() == nullptr)
        return;

    onHeld = &held;
    // Still in place when another took the framework's function over ours since: ours then stays between.
    if (frameworkNextEvent == nullptr)
        frameworkNextEvent =
            std::exchange (juce::X11Symbols::getInstance()->xNextEvent, nextEventTellingOfHolds);
}

WindowManagerHolds::~WindowManagerHolds()
{
    if (onHeld != &held)
        return;
    onHeld = nullptr;
    auto* symbols = juce::X11Symbols::getInstanceWithoutCreating();
    if (symbols == nullptr)
        frameworkNextEvent = nullptr;
    else if (symbols->xNextEvent == nextEventTellingOfHolds)
        symbols->xNextEvent = std::exchange (frameworkNextEvent, nullptr);
}
} // namespace input
