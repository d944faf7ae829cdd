// Compiled alone and without the precompiled header: the framework declares its X connection only to a
// unit that asks for the X headers before its own.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "platform/input/FrameworkDisplay.h"
#include "platform/input/RestatedPlaceFilter.h"

// Last: the X library's header for extension writers declares the converters and defines macros of its own.
#include <X11/Xlibint.h>

#include <map>
#include <mutex>
#include <tuple>

namespace input
{
namespace
{
    using Converter = Bool (*) (Display*, XEvent*, xEvent*);
    using Place = std::tuple<int, int, int, int>;

    Converter previousConverter = nullptr;
    // A second filter would find the first as the converter before it, and call itself.
    bool anyInstalled = false;
    std::mutex placesLock;
    // The last place each window was told of, as the window manager's notices gave it.
    std::map<::Window, Place> toldPlaces;

    // Xlib turns each ConfigureNotify it reads into an XEvent here, on whichever thread read it; an
    // event this returns False for never reaches the queue.
    Bool dropRestatedPlace (Display* display, XEvent* event, xEvent* wire)
    {
        if (previousConverter == nullptr || !previousConverter (display, event, wire))
            return False;

        // The server's own notices tell of a real change of the window; the manager's are sent ones.
        const auto& notice = event->xconfigure;
        if (notice.type != ConfigureNotify || !notice.send_event)
            return True;

        const Place place{notice.x, notice.y, notice.width, notice.height};
        const std::lock_guard lock (placesLock);
        auto& told = toldPlaces[notice.window];
        if (told == place)
            return False;
        told = place;
        return True;
    }
} // namespace

RestatedPlaceFilter::RestatedPlaceFilter()
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* display = frameworkDisplay();
    if (display == nullptr || anyInstalled)
        return;

    const juce::XWindowSystemUtilities::ScopedXLock lock;
    previousConverter = XESetWireToEvent (display, ConfigureNotify, dropRestatedPlace);
    installed = anyInstalled = true;
}

RestatedPlaceFilter::~RestatedPlaceFilter()
{
    auto* display = frameworkDisplay();
    if (!installed || display == nullptr)
        return;
    anyInstalled = false;

    const juce::XWindowSystemUtilities::ScopedXLock lock;
    // A converter set over ours since stays.
    if (const auto current = XESetWireToEvent (display, ConfigureNotify, previousConverter);
        current != dropRestatedPlace)
        XESetWireToEvent (display, ConfigureNotify, current);
    const std::lock_guard placesGuard (placesLock);
    toldPlaces.clear();
}
} // namespace input
