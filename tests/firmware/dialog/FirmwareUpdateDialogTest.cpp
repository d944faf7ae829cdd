#include "firmware/dialog/FirmwareUpdateDialog.h"

#include "core/IdentifiersBluetooth.h"
#include "core/IdentifiersFirmware.h"
#include "firmware/dialog/FirmwareUpdateView.h"
#include "tests/support/MessageLoopWaits.h"

#include <gtest/gtest.h>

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
