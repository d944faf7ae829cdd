#pragma once

#include "processor/BackgroundAlerts.h"

#include <juce_core/juce_core.h>

#include <functional>

// Tells of a settings file that could not be written: a failure is logged once until its reason
// changes, and the user is alerted once, each until a save succeeds again, so that a disk that stays
// full (or a broken link) neither fills the log nor raises an alert at every attempt.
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
    // The failure last logged; empty after a success.
    juce::String logged;
};
