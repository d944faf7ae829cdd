#include "lookandfeel/KestrovaAlertWindow.h"
#include "lookandfeel/KestrovaLookAndFeel.h"
#include "tests/support/MessageLoopWaits.h"
#include "tests/support/PrivateXServer.h"
#include "tests/support/ServerWindows.h"

#include <gtest/gtest.h>

#include <limits>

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
} // namespace

// A window manager that takes an alert on while it is still being laid out can put it in the screen's corner,
// with no user's hand in it; the alert goes back over its window, on the screen too.
TEST (AlertPlacement, AnAlertPutElsewhereWithNoUsersHandGoesBackOverItsWindow)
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
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "MIDI Driver Error",
                                            "The virtual MIDI driver could not be loaded.");
    juce::Component::SafePointer<juce::Component> alert;
    ASSERT_TRUE (messageLoop::runUntil (
        [&]
        {
            alert = juce::ModalComponentManager::getInstance()->getModalComponent (0);
            return alert != nullptr && isMappedOnServer (*alert);
        }));

    Moves moves;
    alert->addComponentListener (&moves);
    moveOnServerWithoutAWindowManager (*alert, {});

    const auto backOverMain = [&]
    {
        return alert->getScreenBounds().getCentre().getDistanceFrom (main.getScreenBounds().getCentre()) <=
                   2 &&
               originOnServer (*alert) == alert->getScreenPosition();
    };
    EXPECT_TRUE (messageLoop::runUntil ([&] { return moves.nearestTheCorner == 0 && backOverMain(); }))
        << "nearest the corner: " << moves.nearestTheCorner << "; " << alert->getScreenBounds().toString()
        << " over " << main.getScreenBounds().toString() << ", on the server at "
        << originOnServer (*alert).toString();

    alert->removeComponentListener (&moves);
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    messageLoop::runUntil (
        [] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; });
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
