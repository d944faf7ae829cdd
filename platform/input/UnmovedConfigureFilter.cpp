// Compiled alone and without the precompiled header: the framework declares its X connection and its table
// of the X library's functions only to a unit that asks for the X headers before its own.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "platform/input/UnmovedConfigureFilter.h"

#include <utility>

namespace input
{
namespace
{
    using NextEvent = int (*) (::Display*, XEvent*);

    // Every event the framework takes from its display passes here, on the message thread, just before the
    // framework handles it.
    NextEvent frameworkNextEvent = nullptr;
    const UnmovedConfigureFilter* owner = nullptr;

    juce::ComponentPeer* titledPeerOf (::Window window)
    {
        for (auto index = juce::ComponentPeer::getNumPeers(); --index >= 0;)
            if (auto* peer = juce::ComponentPeer::getPeer (index);
                (::Window) (juce::pointer_sized_uint) peer->getNativeHandle() == window &&
                (peer->getStyleFlags() & juce::ComponentPeer::windowHasTitleBar) != 0)
                return peer;
        return nullptr;
    }

    // Whether the window stands where the framework has it. Asked of the server, as the framework asks when
    // it handles the notice: a notice queued behind a later placing speaks of a place already left.
    bool leavesItWhereItIs (const XConfigureEvent& configure)
    {
        auto* peer = titledPeerOf (configure.window);
        if (peer == nullptr || configure.event != configure.window)
            return false;
        const auto onServer = juce::XWindowSystem::getInstance()->getWindowBounds (configure.window, 0);
        return juce::Desktop::getInstance().getDisplays().physicalToLogical (onServer) == peer->getBounds();
    }

    int nextEventKeepingMenus (::Display* display, XEvent* event)
    {
        const auto result = frameworkNextEvent (display, event);
        // One that restacks the window is left whole: the framework tells the window it came to the front.
        if (owner != nullptr && event->type == ConfigureNotify && event->xconfigure.above == None &&
            leavesItWhereItIs (event->xconfigure))
            event->type = GravityNotify;
        return result;
    }
} // namespace

UnmovedConfigureFilter::UnmovedConfigureFilter()
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* system = juce::XWindowSystem::getInstance();
    if (owner != nullptr || system == nullptr || system->getDisplay() == nullptr)
        return;

    owner = this;
    // Still in place when another took the framework's function over ours since: ours then stays between.
    if (frameworkNextEvent == nullptr)
        frameworkNextEvent =
            std::exchange (juce::X11Symbols::getInstance()->xNextEvent, nextEventKeepingMenus);
}

UnmovedConfigureFilter::~UnmovedConfigureFilter()
{
    if (owner != this)
        return;
    owner = nullptr;
    auto* symbols = juce::X11Symbols::getInstanceWithoutCreating();
    if (symbols == nullptr)
        frameworkNextEvent = nullptr;
    else if (symbols->xNextEvent == nextEventKeepingMenus)
        symbols->xNextEvent = std::exchange (frameworkNextEvent, nullptr);
}
} // namespace input
