#include "lookandfeel/KestrovaAlertWindow.h"
#include "lookandfeel/KestrovaLookAndFeel.h"
#include "platform/input/WindowManagerHolds.h"
#include "tests/support/MessageLoopWaits.h"
#include "tests/support/PrivateXServer.h"
#include "tests/support/ServerWindows.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <limits>
#include <optional>

namespace
{
// The framework keeps its display open until the program ends, so the server lives as long. It has no
// window manager: the test stands for one.
const PrivateXServer& bareServer()
{
    static const PrivateXServer server;
    return server;
}

// What the program heard of its window's moves.
struct Moves final : juce::ComponentListener
{
    void componentMovedOrResized (juce::Component& component, bool, bool) override
    {
        nearestTheCorner = std::min (nearestTheCorner, component.getScreenPosition().getDistanceFromOrigin());
    }

    int nearestTheCorner = std::numeric_limits<int>::max();
};

// A window manager on a connection of its own, from when it is made: it grants the program's requests to
// place and show its windows, and moves, focuses and holds the keys when the test says.
class StandInWindowManager
{
public:
    StandInWindowManager()
        : display (XOpenDisplay (nullptr))
    {
        XSelectInput (display, DefaultRootWindow (display), SubstructureRedirectMask);
        XSync (display, False);
    }

    ~StandInWindowManager() { XCloseDisplay (display); }

    // Answers the requests that have come.
    void answer()
    {
        while (XPending (display) > 0)
        {
            XEvent event{};
            XNextEvent (display, &event);
            if (event.type == ConfigureRequest)
            {
                const auto& request = event.xconfigurerequest;
                XWindowChanges changes{
                    request.x,     request.y,     request.width, request.height, request.border_width,
                    request.above, request.detail};
                XConfigureWindow (display, request.window, (unsigned) request.value_mask, &changes);
            }
            else if (event.type == MapRequest)
            {
                XMapWindow (display, event.xmaprequest.window);
            }
        }
        XSync (display, False);
    }

    void move (const juce::Component& window, juce::Point<int> position)
    {
        XMoveWindow (display, (Window) (juce::pointer_sized_uint) window.getWindowHandle(), position.x,
                     position.y);
        XSync (display, False);
    }

    void focus (const juce::Component& window)
    {
        XSetInputFocus (display, (Window) (juce::pointer_sized_uint) window.getWindowHandle(), RevertToNone,
                        CurrentTime);
        XSync (display, False);
    }

    // Takes the keyboard, as for a move by keys, or lets it go.
    void holdKeys (bool held)
    {
        if (held)
            XGrabKeyboard (display, DefaultRootWindow (display), False, GrabModeAsync, GrabModeAsync,
                           CurrentTime);
        else
            XUngrabKeyboard (display, CurrentTime);
        XSync (display, False);
    }

private:
    Display* const display;
};
} // namespace

// A window manager that takes an alert on while it is still being laid out can put it in the screen's corner,
// also once it has given it the focus, with no user's hand in it: the alert goes back over its window, on
// the screen too. A move it tells of after it has held the keyboard is the user's (its keyboard move, an
// Alt+drag told after the button is let go), with no button down either: the alert stays there.
TEST (AlertPlacement, OnlyAPlaceTheWindowManagerChoseBeforeItHeldTheKeysIsTakenBack)
{
    // The framework opens its display with the first window, here on this server.
    ASSERT_FALSE (bareServer().name.isEmpty());
    setenv ("DISPLAY", bareServer().name.toRawUTF8(), 1);
    makeWindowManagerAtomsOnServer();
    KestrovaLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    juce::DocumentWindow main ("Kestrova", juce::Colours::black, 0, true);
    main.setBounds (100, 60, 400, 300);
    main.setVisible (true);
    ASSERT_TRUE (messageLoop::runUntil ([&] { return isMappedOnServer (main); }));
    // As the program tells its alerts.
    const input::WindowManagerHolds holds (
        [] (juce::Component& window)
        {
            if (auto* held = dynamic_cast<KestrovaAlertWindow*> (&window))
                held->windowManagerHeldInput();
        });

    std::optional<StandInWindowManager> manager;
    manager.emplace();
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "MIDI Driver Error",
                                            "The virtual MIDI driver could not be loaded.");
    juce::Component::SafePointer<juce::Component> alert =
        juce::ModalComponentManager::getInstance()->getModalComponent (0);
    ASSERT_NE (alert, nullptr);
    const auto backOverMain = [&]
    {
        return alert->getScreenBounds().getCentre().getDistanceFrom (main.getScreenBounds().getCentre()) <=
                   2 &&
               originOnServer (*alert) == alert->getScreenPosition();
    };
    ASSERT_TRUE (messageLoop::runUntil (
        [&]
        {
            manager->answer();
            return isMappedOnServer (*alert) && backOverMain();
        }));
    manager->focus (*alert);
    ASSERT_TRUE (messageLoop::runUntil (
        [&]
        {
            manager->answer();
            return alert->getPeer()->isFocused();
        }));

    Moves moves;
    alert->addComponentListener (&moves);
    manager->move (*alert, {});
    EXPECT_TRUE (messageLoop::runUntil (
        [&]
        {
            manager->answer();
            return moves.nearestTheCorner == 0 && backOverMain();
        }))
        << "nearest the corner: " << moves.nearestTheCorner << "; " << alert->getScreenBounds().toString()
        << " over " << main.getScreenBounds().toString() << ", on the server at "
        << originOnServer (*alert).toString();

    // The window manager holds the keys for its move, and tells the new place once it has let them go.
    manager->holdKeys (true);
    manager->holdKeys (false);
    messageLoop::deliverPosted (3);
    manager->answer();
    const auto putThere = alert->getScreenPosition() + juce::Point<int> (80, 60);
    manager->move (*alert, putThere);
    ASSERT_TRUE (messageLoop::runUntil ([&] { return alert->getScreenPosition() == putThere; }));
    // What the program made of the move, and what that posted, has been done.
    messageLoop::deliverPosted (3);
    manager->answer();
    EXPECT_EQ (alert->getScreenPosition(), putThere);
    EXPECT_EQ (originOnServer (*alert), putThere);

    alert->removeComponentListener (&moves);
    manager.reset();
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    messageLoop::runUntil (
        [] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; });
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
