#include "platform/input/WindowManagerHolds.h"
#include "tests/support/MessageLoopWaits.h"
#include "tests/support/PrivateXServer.h"
#include "tests/support/ServerWindows.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include "tests/platform/CountedWindowAndConnection.h"

#include <functional>
#include <vector>

namespace
{
// The framework keeps its display open until the program ends, so the server lives as long. It has no
// window manager: the test stands for one.
const PrivateXServer& bareServer()
{
    static const PrivateXServer server;
    return server;
}

// The window manager stood in for: it takes the keyboard or the pointer, and moves the user's pointer.
class WindowManager final : public WindowManagerStandIn
{
public:
    void pointAt (juce::Point<int> position) const
    {
        XWarpPointer (display, None, DefaultRootWindow (display), 0, 0, 0, 0, position.x, position.y);
        XSync (display, False);
    }

    // Takes the keyboard or the pointer on the root, as for a move, and lets it go again.
    void holdKeys() const
    {
        XGrabKeyboard (display, DefaultRootWindow (display), False, GrabModeAsync, GrabModeAsync,
                       CurrentTime);
        XUngrabKeyboard (display, CurrentTime);
        XSync (display, False);
    }

    void holdPointer() const
    {
        XGrabPointer (display, DefaultRootWindow (display), False, ButtonReleaseMask, GrabModeAsync,
                      GrabModeAsync, None, None, CurrentTime);
        XUngrabPointer (display, CurrentTime);
        XSync (display, False);
    }
};
} // namespace

// The window manager's hold of the keyboard tells of the window that has the focus, its hold of the pointer
// of the window the pointer is in; the focus or the pointer moved to another window is no hold.
TEST (WindowManagerHolds, TellOfTheWindowTheKeysOrThePointerAreTakenFrom)
{
    // The framework opens its display with the first window, here on this server.
    ASSERT_FALSE (bareServer().name.isEmpty());
    setenv ("DISPLAY", bareServer().name.toRawUTF8(), 1);
    CountedWindow first ({100, 100, 200, 150}, 0);
    CountedWindow second ({400, 100, 200, 150}, 0);
    ASSERT_TRUE (
        messageLoop::runUntil ([&] { return isMappedOnServer (first) && isMappedOnServer (second); }));

    std::vector<juce::Component*> told;
    const input::WindowManagerHolds holds ([&] (juce::Component& window) { told.push_back (&window); });
    const WindowManager manager;
    // Until the window has handled all the window manager sent so far.
    const auto handledAllSent = [&] (CountedWindow& window)
    {
        window.paints = 0;
        manager.expose (window);
        return messageLoop::runUntil ([&] { return window.paints > 0; });
    };

    const struct
    {
        const char* step;
        std::function<void()> act;
        std::vector<juce::Component*> expected;
    } cases[] = {
        {"focus to the first", [&] { manager.focus (first); }, {}},
        {"pointer into the second",
         [&] {
             manager.pointAt ({500, 170});
         },
         {}},
        {"keys held", [&] { manager.holdKeys(); }, {&first}},
        {"pointer held", [&] { manager.holdPointer(); }, {&second}},
        {"focus to the second", [&] { manager.focus (second); }, {}},
        {"keys held again", [&] { manager.holdKeys(); }, {&second}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.step);
        told.clear();
        c.act();
        ASSERT_TRUE (handledAllSent (first) && handledAllSent (second));
        EXPECT_EQ (told, c.expected);
    }
}
