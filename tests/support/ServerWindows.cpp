#include "tests/support/ServerWindows.h"
#include "tests/support/MessageLoopWaits.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>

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

namespace
{
bool hasFocusOn (Display* display, const juce::Component& component)
{
    const auto window = (Window) (juce::pointer_sized_uint) component.getWindowHandle();
    Window focus = 0;
    int revertTo = 0;
    XGetInputFocus (display, &focus, &revertTo);
    // PointerRoot and None are no window: keys then go wherever the pointer is, or nowhere.
    for (auto inside = focus; window != 0 && inside > PointerRoot;)
    {
        if (inside == window)
            return true;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree (display, inside, &root, &parent, &children, &count) == 0)
            return false;
        if (children != nullptr)
            XFree (children);
        inside = parent == root ? 0 : parent;
    }
    return false;
}
} // namespace

bool hasFocusOnServer (const juce::Component& component)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;
    const auto focused = hasFocusOn (display, component);
    XCloseDisplay (display);
    return focused;
}

bool waitForActivationOnServer (const juce::Component& component)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;
    const auto activated = messageLoop::runUntil ([&] { return hasFocusOn (display, component); });
    XCloseDisplay (display);
    return activated;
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

void moveOnServer (const juce::Component& component, juce::Point<int> position)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return;

    // As a pager asks the window manager: the client area's corner goes to the position (static gravity).
    constexpr long staticGravity = 10, setsX = 1L << 8, setsY = 1L << 9, fromAPager = 2L << 12;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = (Window) (juce::pointer_sized_uint) component.getWindowHandle();
    event.xclient.message_type = XInternAtom (display, "_NET_MOVERESIZE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = staticGravity | setsX | setsY | fromAPager;
    event.xclient.data.l[1] = position.x;
    event.xclient.data.l[2] = position.y;
    XSendEvent (display, DefaultRootWindow (display), False,
                SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync (display, False);
    XCloseDisplay (display);
}

std::pair<juce::String, juce::String> titlesOnServer (const juce::Component& component)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return {};

    std::pair<juce::String, juce::String> titles;
    const auto window = (Window) (juce::pointer_sized_uint) component.getWindowHandle();
    if (window != 0)
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty (display, window, XInternAtom (display, "_NET_WM_NAME", False), 0, 1024, False,
                                XInternAtom (display, "UTF8_STRING", False), &type, &format, &count,
                                &remaining, &data) == Success &&
            data != nullptr)
            titles.first = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) count);
        if (data != nullptr)
            XFree (data);

        XTextProperty property{};
        if (XGetWMName (display, window, &property) != 0 && property.value != nullptr)
        {
            titles.second = juce::String::fromUTF8 (reinterpret_cast<const char*> (property.value),
                                                    (int) property.nitems);
            XFree (property.value);
        }
    }
    XCloseDisplay (display);
    return titles;
}

void makeWindowManagerAtomsOnServer()
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return;
    for (const auto* name :
         {"WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_STATE", "WM_CHANGE_STATE", "WM_TAKE_FOCUS",
          "_MOTIF_WM_HINTS", "_NET_WM_STATE", "_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_HIDDEN",
          "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO",
          "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE", "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_PING", "_NET_FRAME_EXTENTS",
          "_NET_WORKAREA", "KWM_WIN_DECORATION", "_WIN_HINTS"})
        XInternAtom (display, name, False);
    XSync (display, False);
    XCloseDisplay (display);
}

StoppedWindowManager::StoppedWindowManager()
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return;

    // The window manager of the tests' displays names its process on the root window.
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty (display, DefaultRootWindow (display), XInternAtom (display, "_OPENBOX_PID", True),
                            0, 1, False, XA_CARDINAL, &type, &format, &count, &remaining, &data) == Success &&
        data != nullptr && format == 32 && count == 1)
    {
        const auto found = (int) *reinterpret_cast<const long*> (data);
        if (found > 0 && kill (found, SIGSTOP) == 0)
            pid = found;
    }
    if (data != nullptr)
        XFree (data);
    XCloseDisplay (display);
}

StoppedWindowManager::~StoppedWindowManager()
{
    if (pid > 0)
        kill (pid, SIGCONT);
}
