#include "app/SessionQuit.h"

#include "app/StandalonePluginHolder.h"
#include "core/Log.h"
#include "lookandfeel/KestrovaAlertWindow.h"

#include <iostream>

namespace
{
constexpr int quitWithoutSaving = 1;
constexpr int stay = 0;

juce::String describeNotSaved (const juce::File& settingsFile, const juce::String& reason)
{
    return "The session could not be saved to " + settingsFile.getFullPathName() + ": " + reason + ".";
}
} // namespace

void SessionQuit::quit (StandalonePluginHolder& holder, juce::Component& window, WhenNotSaved whenNotSaved,
                        const std::function<void()>& storeAlso)
{
    if (question != nullptr)
    {
        question->toFront (true);
        return;
    }

    const auto saved = holder.saveSessionToQuit (storeAlso);
    if (saved.wasOk())
    {
        juce::JUCEApplicationBase::quit();
        return;
    }

    if (whenNotSaved == WhenNotSaved::tell)
    {
        tellNotSaved (holder.getSettingsFile(), saved.getErrorMessage());
        juce::JUCEApplicationBase::quit();
        return;
    }

    logMessage ("The session could not be saved to {} for the quit: {}; the user is asked",
                holder.getSettingsFile().getFullPathName(), saved.getErrorMessage());
    auto* alert =
        new KestrovaAlertWindow (questionTitle,
                                 describeNotSaved (holder.getSettingsFile(), saved.getErrorMessage()) +
                                     " If you quit now, the changes since it was last saved are lost.",
                                 juce::MessageBoxIconType::WarningIcon, &window);
    // Return and Escape stay, Stay being the default that holds the focus: only a deliberate choice loses
    // the changes.
    alert->addButton ("Quit Without Saving", quitWithoutSaving, juce::KeyPress ('q'));
    alert->addButton ("Stay", stay, juce::KeyPress (juce::KeyPress::escapeKey),
                      juce::KeyPress (juce::KeyPress::returnKey));
    question = alert;
    alert->enterModalState (true,
                            juce::ModalCallbackFunction::create (
                                [] (int result)
                                {
                                    if (result == quitWithoutSaving)
                                    {
                                        logMessage ("The user quits without saving the session");
                                        juce::JUCEApplicationBase::quit();
                                    }
                                }),
                            true);
}

void SessionQuit::tellNotSaved (const juce::File& settingsFile, const juce::String& reason)
{
    logMessage ("The session could not be saved to {}: {}; the program ends without it",
                settingsFile.getFullPathName(), reason);
    std::cerr << describeNotSaved (settingsFile, reason) << " The changes since it was last saved are lost."
              << std::endl;
}
