#include "processor/BackgroundAlerts.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <deque>

namespace backgroundAlerts
{
namespace
{
    struct Turns
    {
        std::deque<std::function<void()>> waiting;
        // The alert the waiting ones are told of when it closes.
        juce::Component::SafePointer<juce::Component> awaited;
    };

    Turns& turns()
    {
        static Turns shared;
        return shared;
    }

    juce::Component* findOpenAlert()
    {
        auto& modal = *juce::ModalComponentManager::getInstance();
        for (auto index = 0; index < modal.getNumModalComponents(); ++index)
            if (auto* alert = dynamic_cast<juce::AlertWindow*> (modal.getModalComponent (index)))
                return alert;
        return nullptr;
    }

    void openDue()
    {
        auto& due = turns();
        while (!due.waiting.empty())
        {
            if (auto* alert = findOpenAlert())
            {
                if (due.awaited != alert)
                {
                    due.awaited = alert;
                    // Called as the alert goes, before what its answer does: that may open another alert,
                    // so the turn is looked at again once it has.
                    juce::ModalComponentManager::getInstance()->attachCallback (
                        alert, juce::ModalCallbackFunction::create (
                                   [] (int)
                                   {
                                       turns().awaited = nullptr;
                                       juce::MessageManager::callAsync (openDue);
                                   }));
                }
                return;
            }
            const auto open = std::move (due.waiting.front());
            due.waiting.pop_front();
            open();
        }
    }
} // namespace

void openInTurn (std::function<void()> open)
{
    JUCE_ASSERT_MESSAGE_THREAD
    turns().waiting.push_back (std::move (open));
    openDue();
}
} // namespace backgroundAlerts

void showWarningAlertAsync (const juce::String& title, const juce::String& message)
{
    auto open = [title, message]
    { juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message); };
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
        backgroundAlerts::openInTurn (std::move (open));
    else
        juce::MessageManager::callAsync ([open] { backgroundAlerts::openInTurn (open); });
}
