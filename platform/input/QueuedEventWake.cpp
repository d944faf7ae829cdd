// Compiled alone and without the precompiled header: the framework declares its X connection only to a
// unit that asks for the X headers before its own.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include "platform/input/FrameworkDisplay.h"
#include "platform/input/QueuedEventWake.h"

// Last: the X library's header for extension writers declares the converters and defines macros of its own.
#include <X11/Xlibint.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace input
{
namespace
{
    // Xlib turns each event it reads off the wire into an XEvent through a converter per event type, whatever
    // call reads it: the one place every queued event passes.
    using Converter = Bool (*) (Display*, XEvent*, xEvent*);
    constexpr int eventTypes = 128;
    // 0 and 1 are errors and replies; 2 (KeyPress) is the first event.
    constexpr int firstEventType = 2;

    std::array<Converter, eventTypes> frameworkConverters{};
    std::atomic<int> signalFd{-1};
    const QueuedEventWake* owner = nullptr;

    Bool convertAndWake (Display* display, XEvent* event, xEvent* wire)
    {
        const auto queued = frameworkConverters[(std::size_t) (wire->u.u.type & 0x7f)](display, event, wire);
        // Xlib holds the display's lock here, on whichever thread read: only the counter is touched.
        if (const auto fd = signalFd.load(); queued && fd >= 0)
        {
            const std::uint64_t one = 1;
            [[maybe_unused]] const auto written = ::write (fd, &one, sizeof (one));
        }
        return queued;
    }
} // namespace

QueuedEventWake::QueuedEventWake()
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* display = frameworkDisplay();
    // A second one would take the first one's converter for the framework's, which then calls itself.
    if (display == nullptr || owner != nullptr)
        return;

    wakeFd = eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd < 0)
        return;

    owner = this;
    signalFd = wakeFd;
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        for (int type = firstEventType; type < eventTypes; ++type)
            frameworkConverters[(std::size_t) type] = XESetWireToEvent (display, type, convertAndWake);
    }
    juce::LinuxEventLoop::registerFdCallback (wakeFd, [this] (int) { handleQueuedEvents(); });
}

QueuedEventWake::~QueuedEventWake()
{
    if (owner != this)
        return;

    owner = nullptr;
    signalFd = -1;
    juce::LinuxEventLoop::unregisterFdCallback (wakeFd);
    if (auto* display = frameworkDisplay())
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        for (int type = firstEventType; type < eventTypes; ++type)
        {
            // A converter set over ours since stays.
            if (const auto current =
                    XESetWireToEvent (display, type, frameworkConverters[(std::size_t) type]);
                current != convertAndWake)
                XESetWireToEvent (display, type, current);
        }
    }
    ::close (wakeFd);
}

void QueuedEventWake::handleQueuedEvents() const
{
    std::uint64_t count = 0;
    [[maybe_unused]] const auto read = ::read (wakeFd, &count, sizeof (count));

    auto* display = frameworkDisplay();
    if (display == nullptr)
        return;
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        if (XEventsQueued (display, QueuedAlready) == 0)
            return;
    }
    // The framework's own handler of the connection, as when the socket has data: it takes every event
    // queued and reads what more has come.
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (ConnectionNumber (display));
}
} // namespace input
