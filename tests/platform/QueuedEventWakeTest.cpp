#include "platform/input/QueuedEventWake.h"
#include "platform/input/X11InputBackend.h"
#include "tests/support/MessageLoopWaits.h"
#include "tests/support/PrivateXServer.h"
#include "tests/support/ServerWindows.h"

#include <gtest/gtest.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <X11/Xlib.h>

#include "tests/platform/CountedWindowAndConnection.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <poll.h>

namespace
{
// A top-level window that counts its paints and the close requests it hears.
class ClosableWindow final : public CountedWindow
{
public:
    ClosableWindow()
        : CountedWindow ({100, 100, 300, 200},
                         juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowHasCloseButton)
    {
    }

    void userTriedToCloseWindow() override { ++closeRequests; }

    int closeRequests = 0;
};

// Another program's connection.
class OtherClient final : public ServerConnection
{
public:
    // As a window tool asks.
    void requestClose (const juce::Component& window) const
    {
        const auto handle = (Window) (juce::pointer_sized_uint) window.getWindowHandle();
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = handle;
        event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long) XInternAtom (display, "WM_DELETE_WINDOW", False);
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent (display, handle, False, NoEventMask, &event);
        XSync (display, False);
    }

    // As the server tells of a part uncovered when a menu over it folds back.
    void expose (const juce::Component& window) const
    {
        const auto handle = (Window) (juce::pointer_sized_uint) window.getWindowHandle();
        XEvent event{};
        event.xexpose.type = Expose;
        event.xexpose.window = handle;
        event.xexpose.x = 20;
        event.xexpose.y = 20;
        event.xexpose.width = 60;
        event.xexpose.height = 60;
        XSendEvent (display, handle, False, ExposureMask, &event);
        XSync (display, False);
    }
};

// The framework keeps its display open until the program ends, so the server lives as long.
const PrivateXServer& bareServer()
{
    static const PrivateXServer server;
    return server;
}

// The descriptors the message loop waits on that came with the wake: while one of them is ready, the loop
// never sleeps in poll.
class WakeDescriptors
{
public:
    template <typename MakeWake>
    explicit WakeDescriptors (MakeWake&& makeWake)
    {
        auto before = juce::LinuxEventLoopInternal::getRegisteredFds();
        makeWake();
        for (const auto fd : juce::LinuxEventLoopInternal::getRegisteredFds())
            if (std::find (before.begin(), before.end(), fd) == before.end())
                fds.push_back (fd);
    }

    bool anyReady() const
    {
        return std::any_of (fds.begin(), fds.end(),
                            [] (int fd)
                            {
                                pollfd ready{fd, POLLIN, 0};
                                return ::poll (&ready, 1, 0) > 0;
                            });
    }

    std::vector<int> fds;
};

// Something the server tells the window while the program reads the queue through a call of its own.
void exposeAndRoundTrip (const OtherClient& client, const ClosableWindow& window)
{
    client.expose (window);
    juce::Desktop::getMousePosition();
}

struct ReadByARoundTrip
{
    const char* what;
    std::function<void (const OtherClient&, const ClosableWindow&)> send;
    // A call of the program that waits for the server and so reads what came before its answer.
    std::function<void (ClosableWindow&)> roundTrip;
    std::function<bool (const ClosableWindow&, int paintsBefore)> heard;
};
} // namespace

// Something comes from the server while the program, in a turn of its own, waits for an answer of the
// server outside the framework's event callback, so it is read off the socket into the X library's queue.
// Nothing else comes after it; the window still hears it.
TEST (QueuedEventWake, TheWindowHearsWhatARoundTripOfAnyTurnReadIntoTheQueue)
{
    // The framework opens its display with the first window, here on this server.
    ASSERT_FALSE (bareServer().name.isEmpty());
    setenv ("DISPLAY", bareServer().name.toRawUTF8(), 1);
    const input::WindowProtocolAtoms protocols;

    const ReadByARoundTrip cases[] = {
        {"a close request, read while the focus is asked",
         [] (const OtherClient& client, const ClosableWindow& window) { client.requestClose (window); },
         [] (ClosableWindow& window) { window.getPeer()->isFocused(); },
         [] (const ClosableWindow& window, int) { return window.closeRequests == 1; }},
        {"an expose, read while a paint asks where the mouse is",
         [] (const OtherClient& client, const ClosableWindow& window) { client.expose (window); },
         [] (ClosableWindow&) { juce::Desktop::getMousePosition(); },
         [] (const ClosableWindow& window, int paintsBefore) { return window.paints > paintsBefore; }},
    };

    ClosableWindow window;
    std::optional<input::QueuedEventWake> wake;
    const WakeDescriptors descriptors ([&] { wake.emplace(); });
    ASSERT_FALSE (descriptors.fds.empty());
    const OtherClient client;
    ASSERT_TRUE (messageLoop::runUntil ([&] { return isMappedOnServer (window) && window.paints > 0; }));

    for (const auto& readByARoundTrip : cases)
    {
        SCOPED_TRACE (readByARoundTrip.what);
        ASSERT_TRUE (messageLoop::deliverPosted (3));
        window.closeRequests = 0;
        const auto paintsBefore = window.paints;

        readByARoundTrip.send (client, window);
        readByARoundTrip.roundTrip (window);

        EXPECT_TRUE (
            messageLoop::runUntil ([&] { return readByARoundTrip.heard (window, paintsBefore); }, 10000));
        // Once the events are handled the loop sleeps again until the next one.
        EXPECT_TRUE (messageLoop::runUntil ([&] { return !descriptors.anyReady(); }, 10000))
            << "the loop is woken for ever";
    }
}

// The program makes one, but a second while it lives must not take the first one's place: the window
// still hears what is read into the queue while both live, after the second has ended, and with a new one
// made once both have ended.
TEST (QueuedEventWake, ASecondOneWhileOneLivesChangesNothing)
{
    ASSERT_FALSE (bareServer().name.isEmpty());
    setenv ("DISPLAY", bareServer().name.toRawUTF8(), 1);
    const input::WindowProtocolAtoms protocols;
    ClosableWindow window;
    const OtherClient client;
    ASSERT_TRUE (messageLoop::runUntil ([&] { return isMappedOnServer (window) && window.paints > 0; }));

    const auto heardAnExpose = [&]
    {
        messageLoop::deliverPosted (3);
        const auto paintsBefore = window.paints;
        exposeAndRoundTrip (client, window);
        return messageLoop::runUntil ([&] { return window.paints > paintsBefore; }, 10000);
    };

    {
        const input::QueuedEventWake first;
        {
            const input::QueuedEventWake second;
            EXPECT_TRUE (heardAnExpose()) << "while both live";
        }
        EXPECT_TRUE (heardAnExpose()) << "after the second has ended";
    }
    const input::QueuedEventWake again;
    EXPECT_TRUE (heardAnExpose()) << "with one made after both have ended";
}
