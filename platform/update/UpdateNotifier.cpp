#include "platform/update/UpdateNotifier.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace update
{
void AlertUpdateNotifier::announce (const AppcastItem& item, const ApplicationDetails& installed)
{
    const auto options = juce::MessageBoxOptions()
                             .withIconType (juce::MessageBoxIconType::InfoIcon)
                             .withTitle (installed.name + " update available")
                             .withMessage (installed.name + " " + item.version + " is available (you have " +
                                           installed.version + ").")
                             .withButton ("Download")
                             .withButton ("Later");

    juce::AlertWindow::showAsync (options,
                                  [address = item.address] (int button)
                                  {
                                      if (button == 1 && address.isNotEmpty())
                                          juce::URL (address).launchInDefaultBrowser();
                                  });
}

void AlertUpdateNotifier::reportUpToDate (const ApplicationDetails& installed)
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, installed.name,
                                            "You are up to date");
}

void AlertUpdateNotifier::reportFailure (const juce::String& error)
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Update check failed",
                                            error);
}
} // namespace update
