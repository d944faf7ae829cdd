#include "ui/views/Alerts.h"

juce::Component::SafePointer<juce::AlertWindow> showAlert (juce::Component* associatedComponent,
                                                           const juce::String& title,
                                                           const juce::String& message,
                                                           const juce::String& linkText, const juce::URL& url)
{
    auto window = std::make_shared<juce::AlertWindow> (title, message, juce::MessageBoxIconType::NoIcon,
                                                       associatedComponent);
    auto link = std::make_shared<juce::HyperlinkButton> (linkText, url);

    if (linkText.isNotEmpty() && !url.isEmpty())
    {
        link->setSize (400, 25);
        link->setName ({});
        window->addCustomComponent (link.get());
    }

    window->addButton ("Close", 1, {}, {});
    // The callback holds the only owning references: window and link live until the alert goes.
    window->enterModalState (true, juce::ModalCallbackFunction::create ([window, link] (int) {}), false);
    return window.get();
}
