#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Tells of a settings file that could not be written: every failure is logged, and the user is alerted
// once until a save succeeds again, so that a disk that stays full does not raise an alert at every
// attempt.
class SaveFailureReport
{
public:
    using Alert = std::function<void (const juce::String& title, const juce::String& message)>;

    explicit SaveFailureReport (Alert alertToUse);

    // Reports the outcome of a save of the file, with its reason, and passes it on.
    bool check (const juce::Result& saved, const juce::File& file);

    // Replaceable, so that tests count alerts instead of opening windows.
    Alert alert;

private:
    bool alerted = false;
};

// A warning window that does not wait for the user.
void showWarningAlertAsync (const juce::String& title, const juce::String& message);
