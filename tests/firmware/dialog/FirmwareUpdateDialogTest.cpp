#include "firmware/dialog/FirmwareUpdateDialog.h"

#include "core/IdentifiersBluetooth.h"
#include "core/IdentifiersFirmware.h"
#include "firmware/dialog/FirmwareUpdateView.h"
#include "lookandfeel/Palette.h"
#include "platform/input/QueuedEventWake.h"
#include "tests/support/MessageLoopWaits.h"
#include "tests/support/ServerInput.h"
#include "tests/support/ServerWindows.h"

#include <gtest/gtest.h>

namespace
{
// Counts the update's starts: the START_UPDATE children added to the tree.
struct StartWatch : private juce::ValueTree::Listener
{
    explicit StartWatch (juce::ValueTree treeToWatch)
        : tree (std::move (treeToWatch))
    {
        tree.addListener (this);
    }
    ~StartWatch() override { tree.removeListener (this); }

    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree& child) override
    {
        count += child.hasType (IDs::START_UPDATE) ? 1 : 0;
    }

    juce::ValueTree tree;
    int count = 0;
};
} // namespace

TEST (FirmwareUpdateDialog, OpensModalAndOnlyADeliberateCloseEndsIt)
{
    juce::Component editor;
    editor.setBounds (200, 150, 600, 400);
    editor.addToDesktop (0);
    editor.setVisible (true);

    int dismissed = 0;
    juce::Component::SafePointer<juce::DialogWindow> dialog = launchFirmwareUpdateDialog (
        juce::ValueTree (IDs::FIRMWARE_UPDATE, {{IDs::firmware_size, 66720}}),
        juce::ValueTree (IDs::BLUETOOTH_DEVICE, {{IDs::name, "Zevudovozuriv Irirez"}}), {1, 2, 0}, &editor,
        [&dismissed] { ++dismissed; });

    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Firmware update available");
    EXPECT_EQ (dialog->getBackgroundColour(), juce::Colour (0xff333333));
    EXPECT_TRUE (dialog->isUsingNativeTitleBar());
    EXPECT_FALSE (dialog->isResizable());
    EXPECT_TRUE (dialog->isCurrentlyModal());
    auto* view = dynamic_cast<FirmwareUpdateView*> (dialog->getContentComponent());
    ASSERT_NE (view, nullptr);
    EXPECT_EQ (view->getUpdateButton().getButtonText(), "Click to update Zevudovozuriv Irirez");
    EXPECT_EQ (dialog->getBounds().getCentre().getX(), editor.getBounds().getCentre().getX());

    EXPECT_FALSE (dialog->escapeKeyPressed());
    ASSERT_TRUE (messageLoop::deliverPosted (2));
    EXPECT_TRUE (dialog != nullptr && dialog->isCurrentlyModal() && dialog->isVisible());
    EXPECT_EQ (dismissed, 0);

    dialog->exitModalState (-1);
    ASSERT_TRUE (messageLoop::runUntil ([&] { return dismissed == 1 && dialog == nullptr; }));
}

// The dialog's one button is its default: it has the keyboard focus when the dialog opens, shows the focus
// mark, and Return typed through the X server starts the update.
TEST (FirmwareUpdateDialog, ReturnStartsTheUpdateFromTheFocusedButton)
{
    // The program's main window reads the events that any turn's round trip took off the X connection, and
    // the dialog opens over it.
    const input::QueuedEventWake queuedEventWake;
    juce::Component editor;
    editor.setBounds (200, 150, 600, 400);
    editor.addToDesktop (0);
    editor.setVisible (true);

    juce::ValueTree updateTree (IDs::FIRMWARE_UPDATE, {{IDs::firmware_size, 66720}});
    StartWatch started (updateTree);
    juce::Component::SafePointer<juce::DialogWindow> dialog = launchFirmwareUpdateDialog (
        updateTree, juce::ValueTree (IDs::BLUETOOTH_DEVICE, {{IDs::name, "Zevudovozuriv Irirez"}}), {1, 2, 0},
        &editor, {});
    ASSERT_NE (dialog, nullptr);
    auto* view = dynamic_cast<FirmwareUpdateView*> (dialog->getContentComponent());
    ASSERT_NE (view, nullptr);
    auto& button = view->getUpdateButton();

    // What a user waits for before typing: the window manager activates the dialog, then its button has the
    // focus.
    ASSERT_TRUE (waitForActivationOnServer (*dialog)) << "the window manager never activated the dialog";
    ASSERT_TRUE (
        messageLoop::runUntil ([&] { return juce::Component::getCurrentlyFocusedComponent() == &button; }))
        << "the dialog is active but its button does not have the focus";
    // The mark follows the focus in the turn of the message loop after it.
    messageLoop::deliverPosted();
    const auto shot = view->createComponentSnapshot (view->getLocalBounds());
    EXPECT_EQ (shot.getPixelAt (button.getX(), button.getBounds().getCentreY()).withAlpha (1.0f),
               Palette::accentLight);

    typeKeysOnServer ({"Return"});
    EXPECT_TRUE (messageLoop::runUntil ([&] { return started.count > 0; }));

    dialog->exitModalState (0);
    messageLoop::runUntil ([&] { return dialog == nullptr; });
}
