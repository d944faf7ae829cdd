#include "firmware/dialog/FirmwareUpdateDialog.h"

#include "firmware/dialog/FirmwareUpdateView.h"
#include "lookandfeel/KestrovaLookAndFeel.h"
#include "lookandfeel/Palette.h"

juce::DialogWindow* launchFirmwareUpdateDialog (juce::ValueTree updateTree, const juce::ValueTree& device,
                                                const Yuvo::Version& newVersion,
                                                juce::Component* centreAround,
                                                std::function<void()> onDismissed)
{
    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = "Firmware update available";
    options.dialogBackgroundColour = Palette::buttonBackground;
    auto* view = new FirmwareUpdateView (std::move (updateTree), device, newVersion);
    options.content.setOwned (view);
    options.componentToCentreAround = centreAround;
    // Escape would stop an update half-way; closing is a deliberate click.
    options.escapeKeyTriggersCloseButton = false;
    options.useNativeTitleBar = true;
    options.resizable = false;
    options.useBottomRightCornerResizer = false;

    auto* dialog = options.launchAsync();
    // Return starts the update: closing the dialog is what the user must do deliberately.
    KestrovaLookAndFeel::focusDefaultButton (*dialog, view->getUpdateButton());
    juce::ModalComponentManager::getInstance()->attachCallback (
        dialog, juce::ModalCallbackFunction::create (
                    [dismissed = std::move (onDismissed)] (int)
                    {
                        if (dismissed != nullptr)
                            dismissed();
                    }));
    return dialog;
}
