#include "platform/input/RestatedPlaceFilter.h"
#include "platform/input/QueuedEventWake.h"
#include "platform/input/X11InputBackend.h"
#include "tests/support/MessageLoopWaits.h"
#include "tests/support/PrivateXServer.h"
#include "tests/support/ServerWindows.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include "tests/platform/CountedWindowAndConnection.h"

#include <functional>
#include <optional>

namespace
{
// The window manager stood in for: it places and moves windows, and parks the user's pointer.
class WindowManager final : public WindowManagerStandIn
{
public:
    // Away from the window and its menu.
    void parkThePointer() const
    {
        XWarpPointer (display, None, DefaultRootWindow (display), 0, 0, 0, 0, 5, 5);
        XSync (display, False);
    }

    // As a window manager answers a request to place a window: the place it stands at, on the root.
    void confirmThePlace (const CountedWindow& window) const
    {
        XWindowAttributes attributes{};
        XGetWindowAttributes (display, window.handle(), &attributes);
        const auto [x, y] = placeOf (window);

        XEvent event{};
        event.xconfigure.type = ConfigureNotify;
        event.xconfigure.event = window.handle();
        event.xconfigure.window = window.handle();
        event.xconfigure.x = x;
        event.xconfigure.y = y;
        event.xconfigure.width = attributes.width;
        event.xconfigure.height = attributes.height;
        event.xconfigure.above = None;
        XSendEvent (display, window.handle(), False, StructureNotifyMask, &event);
        XSync (display, False);
    }

    // As the user drags the window by its frame.
    void move (const CountedWindow& window) const
    {
        XMoveWindow (display, window.handle(), 160, 130);
        XSync (display, False);
    }

    // Where the window's top-left corner stands on the root.
    juce::Point<int> placeOf (const CountedWindow& window) const
    {
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates (display, window.handle(), DefaultRootWindow (display), 0, 0, &x, &y, &child);
        return {x, y};
    }
};

// The framework keeps its display open until the program ends, so the server lives as long. The window
// manager frames the window and tells it of each move, as on a desktop.
const PrivateXServer& framedServer()
{
    static const PrivateXServer server (PrivateXServer::WindowManager::openbox);
    return server;
}

class RestatedPlaces : public testing::Test
{
protected:
    void SetUp() override
    {
        // The framework opens its display with the first window, here on this server.
        ASSERT_FALSE (framedServer().name.isEmpty());
        setenv ("DISPLAY", framedServer().name.toRawUTF8(), 1);
        protocols.emplace();
        // Before the window, as the program's window makes it: it hears every place told since.
        filter.emplace();
        // With the native frame's style, as the program's windows have.
        window.emplace (juce::Rectangle<int> (100, 100, 300, 200), juce::ComponentPeer::windowHasTitleBar);
        wake.emplace();
        manager.emplace();
        ASSERT_TRUE (messageLoop::runUntil ([this] { return isMappedOnServer (*window); }));
        // A menu closes at once while no window of the program has the focus.
        manager->focus (*window);
        ASSERT_TRUE (messageLoop::runUntil (
            [this] { return window->getPeer()->isFocused() && juce::Process::isForegroundProcess(); }));
        manager->parkThePointer();
        // The window manager has framed the window: a menu opened before would close at the move.
        ASSERT_TRUE (handledAllSent());
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        messageLoop::deliverPosted (2);
        manager.reset();
        wake.reset();
        window.reset();
        filter.reset();
        protocols.reset();
    }

    // Opens a menu over the window, as the menu bar does; false when it never showed.
    bool openAMenu()
    {
        menuClosed = false;
        juce::PopupMenu menu;
        menu.addItem (1, "Settings");
        menu.addItem (2, "Quit");
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&*window),
                            [this] (int) { menuClosed = true; });
        return messageLoop::runUntil (
            [this]
            {
                auto* menuWindow = juce::Component::getCurrentlyModalComponent();
                return menuWindow != nullptr && isMappedOnServer (*menuWindow);
            });
    }

    // Runs the loop until the window has handled all the window manager sent so far, and what that posted.
    bool handledAllSent()
    {
        window->paints = 0;
        manager->expose (*window);
        juce::Desktop::getMousePosition();
        return messageLoop::runUntil ([this] { return window->paints > 0; }) &&
               messageLoop::deliverPosted (3);
    }

    std::optional<input::WindowProtocolAtoms> protocols;
    std::optional<input::RestatedPlaceFilter> filter;
    std::optional<CountedWindow> window;
    std::optional<input::QueuedEventWake> wake;
    std::optional<WindowManager> manager;
    bool menuClosed = false;
};
} // namespace

// A menu stays open while the window manager only confirms the window's place, as it answers the framework's
// own placing of a window that sat idle; it closes when the window is moved away from under it.
TEST_F (RestatedPlaces, AMenuStaysOpenUntilItsWindowMoves)
{
    const struct
    {
        const char* name;
        std::function<void (const WindowManager&, const CountedWindow&)> act;
        bool staysOpen;
    } cases[] = {
        {"the place confirmed",
         [] (const WindowManager& m, const CountedWindow& w) { m.confirmThePlace (w); }, true},
        {"the place confirmed twice",
         [] (const WindowManager& m, const CountedWindow& w)
         {
             m.confirmThePlace (w);
             m.confirmThePlace (w);
         },
         true},
        {"the window moved", [] (const WindowManager& m, const CountedWindow& w) { m.move (w); }, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (openAMenu());
        ASSERT_TRUE (handledAllSent());
        ASSERT_FALSE (menuClosed) << "the menu closed before the window manager did anything";

        c.act (*manager, *window);
        ASSERT_TRUE (handledAllSent());
        EXPECT_EQ (!menuClosed, c.staysOpen);
        juce::PopupMenu::dismissAllActiveMenus();
        ASSERT_TRUE (messageLoop::runUntil ([this] { return menuClosed; }));
    }
}

// The program's window makes one; one more, made and ended while it lives, leaves it working.
TEST_F (RestatedPlaces, ASecondOneWhileOneLivesChangesNothing)
{
    std::optional<input::RestatedPlaceFilter> second;
    second.emplace();
    second.reset();

    ASSERT_TRUE (openAMenu());
    manager->confirmThePlace (*window);
    ASSERT_TRUE (handledAllSent());
    EXPECT_FALSE (menuClosed);
}
