#include "platform/input/X11InputBackend.h"

#include <juce_events/juce_events.h>

#include "platform/input/X11Connection.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstring>

// The window functions: the stacking order, titles, process ids and the focus, through the window
// manager where one runs and plain X requests where none does.
namespace input
{
std::vector<unsigned long> X11InputBackend::Connection::windowProperty (Window window, Atom property,
                                                                        Atom type)
{
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> values;

    if (XGetWindowProperty (display, window, property, 0, 65536, False, type, &actualType, &format, &count,
                            &remaining, &data) == Success &&
        data != nullptr)
    {
        if (actualType == type && format == 32)
            values.assign (reinterpret_cast<unsigned long*> (data),
                           reinterpret_cast<unsigned long*> (data) + count);
        XFree (data);
    }
    return values;
}

juce::String X11InputBackend::Connection::textProperty (Window window, Atom property, Atom type)
{
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    juce::String text;

    if (XGetWindowProperty (display, window, property, 0, 65536, False, type, &actualType, &format, &count,
                            &remaining, &data) == Success &&
        data != nullptr)
    {
        if (actualType == type && format == 8)
            text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) count);
        XFree (data);
    }
    return text;
}

bool X11InputBackend::Connection::hasWindowManager()
{
    return !windowProperty (root, netSupportingWmCheck, XA_WINDOW).empty();
}

void X11InputBackend::Connection::sendToWindowManager (Atom type, Window window, long first, long second,
                                                       long third)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = first;
    event.xclient.data.l[1] = second;
    event.xclient.data.l[2] = third;
    XSendEvent (display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

void X11InputBackend::Connection::restack (Window window, long detail)
{
    sendToWindowManager (netRestackWindow, window, 2, None, detail);
}

Window X11InputBackend::Connection::parentOf (Window window)
{
    Window rootReturn = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree (display, window, &rootReturn, &parent, &children, &count))
        return 0;
    if (children != nullptr)
        XFree (children);
    return parent;
}

Window X11InputBackend::Connection::topLevelOf (Window window)
{
    for (;;)
    {
        const auto parent = parentOf (window);
        if (parent == 0 || parent == root)
            return parent == 0 ? 0 : window;
        window = parent;
    }
}

Window X11InputBackend::Connection::managedWindowWithFocus()
{
    Window focus = 0;
    int revert = 0;
    XGetInputFocus (display, &focus, &revert);
    const auto managed = windowProperty (root, netClientList, XA_WINDOW);
    for (auto w = focus; w != None && w != PointerRoot && w != root; w = parentOf (w))
        if (std::find (managed.begin(), managed.end(), w) != managed.end())
            return w;
    return 0;
}

std::vector<WindowId> X11InputBackend::getVisibleWindows()
{
    auto& x = *connection;
    if (x.display == nullptr)
        return {};

    const ErrorTrap trap (x.display);
    std::vector<unsigned long> bottomFirst;
    if (x.hasWindowManager())
        bottomFirst = x.windowProperty (x.root, x.netClientListStacking, XA_WINDOW);

    if (bottomFirst.empty())
    {
        Window rootReturn = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree (x.display, x.root, &rootReturn, &parent, &children, &count) && children != nullptr)
        {
            bottomFirst.assign (children, children + count);
            XFree (children);
        }
    }

    std::vector<WindowId> windows;
    for (auto it = bottomFirst.rbegin(); it != bottomFirst.rend(); ++it)
    {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes (x.display, *it, &attributes) && attributes.map_state == IsViewable &&
            attributes.c_class == InputOutput && !attributes.override_redirect)
            windows.push_back (*it);
    }
    x.drainQueuedEventsLater();
    return windows;
}

juce::String X11InputBackend::getWindowTitle (WindowId window)
{
    auto& x = *connection;
    if (x.display == nullptr || window == 0)
        return {};

    const ErrorTrap trap (x.display);
    auto title = x.textProperty (window, x.netWmName, x.utf8String);
    if (title.isEmpty())
    {
        XTextProperty property{};
        if (XGetWMName (x.display, window, &property) && property.value != nullptr)
        {
            // STRING is Latin-1; anything else is taken as UTF-8.
            if (property.encoding == XA_STRING)
                for (unsigned long i = 0; i < property.nitems; ++i)
                    title += juce::String::charToString ((juce::juce_wchar) property.value[i]);
            else
                title = juce::String::fromUTF8 (reinterpret_cast<const char*> (property.value),
                                                (int) property.nitems);
            XFree (property.value);
        }
    }
    x.drainQueuedEventsLater();
    return title;
}

WindowProtocolAtoms::WindowProtocolAtoms()
{
    auto* x = XOpenDisplay (nullptr);
    display = x;
    if (x == nullptr)
        return;

    for (const auto* name : {"WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_PING"})
        XInternAtom (x, name, False);
    XSync (x, False);
}

WindowProtocolAtoms::~WindowProtocolAtoms()
{
    if (display != nullptr)
        XCloseDisplay (static_cast<Display*> (display));
}

void X11InputBackend::setWindowTitle (WindowId window, const juce::String& title)
{
    auto& x = *connection;
    if (x.display == nullptr || window == 0)
        return;

    const ErrorTrap trap (x.display);
    const auto* text = title.toRawUTF8();
    XChangeProperty (x.display, window, x.netWmName, x.utf8String, 8, PropModeReplace,
                     reinterpret_cast<const unsigned char*> (text), (int) std::strlen (text));
    XSync (x.display, False);
    x.drainQueuedEventsLater();
}

int X11InputBackend::getWindowProcessId (WindowId window)
{
    auto& x = *connection;
    if (x.display == nullptr || window == 0)
        return 0;

    const ErrorTrap trap (x.display);
    const auto pid = x.windowProperty (window, x.netWmPid, XA_CARDINAL);
    x.drainQueuedEventsLater();
    return pid.empty() ? 0 : (int) pid.front();
}

WindowId X11InputBackend::getForegroundWindow()
{
    auto& x = *connection;
    if (x.display == nullptr)
        return 0;

    const ErrorTrap trap (x.display);
    WindowId window = 0;
    if (x.hasWindowManager())
    {
        // The manager records the active window after the focus has moved, and records none in between:
        // the focus itself says where the user works. A manager that focuses its frames leaves only the
        // record.
        window = x.managedWindowWithFocus();
        if (window == 0)
        {
            const auto active = x.windowProperty (x.root, x.netActiveWindow, XA_WINDOW);
            window = active.empty() ? 0 : active.front();
        }
    }
    else
    {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus (x.display, &focus, &revert);
        if (focus != None && focus != PointerRoot && focus != x.root)
            window = x.topLevelOf (focus);
    }
    x.drainQueuedEventsLater();
    return window;
}

bool X11InputBackend::hasKeyboardFocus (WindowId window)
{
    auto& x = *connection;
    if (x.display == nullptr || window == 0)
        return false;

    const ErrorTrap trap (x.display);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus (x.display, &focus, &revert);
    // The manager's record of the active window may lag behind the server's focus; keys follow the latter.
    auto inside = false;
    for (auto w = focus; w != None && w != PointerRoot && w != x.root && !inside; w = x.parentOf (w))
        inside = w == window;
    x.drainQueuedEventsLater();
    return inside;
}

void X11InputBackend::setForegroundWindow (WindowId window)
{
    auto& x = *connection;
    if (x.display == nullptr || window == 0)
        return;

    const ErrorTrap trap (x.display);
    if (x.hasWindowManager())
    {
        x.sendToWindowManager (x.netActiveWindow, window, 2, CurrentTime, 0);
    }
    else
    {
        XRaiseWindow (x.display, window);
        XSetInputFocus (x.display, window, RevertToParent, CurrentTime);
    }
    x.drainQueuedEventsLater();
}

void X11InputBackend::raiseToTop (WindowId window)
{
    auto& x = *connection;
    if (x.display == nullptr || window == 0)
        return;

    const ErrorTrap trap (x.display);
    if (x.hasWindowManager())
        x.restack (window, Above);
    else
        XRaiseWindow (x.display, window);
    x.drainQueuedEventsLater();
}

void X11InputBackend::placeBelow (WindowId window, WindowId sibling)
{
    auto& x = *connection;
    if (x.display == nullptr || window == 0 || sibling == 0)
        return;

    if (!x.hasWindowManager())
    {
        const ErrorTrap trap (x.display);
        XWindowChanges changes{};
        changes.sibling = sibling;
        changes.stack_mode = Below;
        XConfigureWindow (x.display, window, CWSibling | CWStackMode, &changes);
        x.drainQueuedEventsLater();
        return;
    }

    // A window manager may ignore the sibling of a restack and send the window to the very bottom. So
    // the window goes to the nearer end of the stack, and the windows that belong between it and that
    // end follow it there one by one.
    auto order = getVisibleWindows();
    order.erase (std::remove (order.begin(), order.end(), window), order.end());
    const auto at = std::find (order.begin(), order.end(), sibling);
    if (at == order.end())
        return;
    const std::vector<WindowId> above (order.begin(), std::next (at)), below (std::next (at), order.end());

    const ErrorTrap trap (x.display);
    if (above.size() <= below.size())
    {
        x.restack (window, Above);
        std::for_each (above.rbegin(), above.rend(), [&x] (WindowId w) { x.restack (w, Above); });
    }
    else
    {
        x.restack (window, Below);
        std::for_each (below.begin(), below.end(), [&x] (WindowId w) { x.restack (w, Below); });
    }
    x.drainQueuedEventsLater();
}
} // namespace input
