#include "ui/views/Alerts.h"

#include "lookandfeel/KestrovaAlertWindow.h"

juce::Component::SafePointer<juce::AlertWindow>
showAlert (juce::Component* associatedComponent, const juce::String& title, const juce::String& message,
           const juce::String& linkText, const juce::URL& url, std::function<void()> onDismissed)
{
    auto window = std::make_shared<KestrovaAlertWindow> (title, message, juce::MessageBoxIconType::NoIcon,
                                                         associatedComponent);
    auto link = std::make_shared<juce::HyperlinkButton> (linkText, url);

    if (linkText.isNotEmpty() && !url.isEmpty())
    {
        link->setSize (400, 25);
        link->setName ({});
        window->addCustomComponent (link.get());
    }

    window->addButton ("Close", 1, {}, {});
    // The callback holds the only owning references: window and link live until the alert goes. It
    // runs while the window still stands, so whatever follows it is posted.
    window->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [window, link, onDismissed = std::move (onDismissed)] (int)
                                 {
                                     if (onDismissed)
                                         juce::MessageManager::callAsync (onDismissed);
                                 }),
                             false);
    return window.get();
}
