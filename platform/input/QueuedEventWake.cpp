// Compiled alone and without the precompiled header: the framework declares its X connection only to a
// unit that asks for the X headers before its own.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "platform/input/QueuedEventWake.h"

#include <poll.h>

namespace input
{
QueuedEventWake::QueuedEventWake (juce::Component& windowToWake)
    : window (windowToWake)
    , frames (&windowToWake, [this] { check(); })
{
}

void QueuedEventWake::check()
{
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = system != nullptr ? system->getDisplay() : nullptr;
    auto* peer = window.getPeer();
    if (display == nullptr || peer == nullptr)
        return;

    const juce::XWindowSystemUtilities::ScopedXLock lock;
    if (XQLength (display) == 0)
        return;

    // With data on the socket the framework reads the queue at its next turn anyway.
    pollfd socket{ConnectionNumber (display), POLLIN, 0};
    if (::poll (&socket, 1, 0) > 0)
        return;

    if (wakeAtom == 0)
        wakeAtom = XInternAtom (display, "_KESTROVA_WAKE", False);

    const auto handle = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = handle;
    event.xclient.message_type = wakeAtom;
    event.xclient.format = 32;
    XSendEvent (display, handle, False, NoEventMask, &event);
    XFlush (display);
}
} // namespace input
