#include "processor/SaveFailureReport.h"

#include "core/Log.h"

SaveFailureReport::SaveFailureReport (Alert alertToUse)
    : alert (std::move (alertToUse))
{
}

bool SaveFailureReport::check (const juce::Result& saved, const juce::File& file)
{
    if (saved.wasOk())
    {
        alerted = false;
        logged = {};
        return true;
    }

    if (const auto failure = file.getFullPathName() + ": " + saved.getErrorMessage(); failure != logged)
    {
        logMessage ("Could not save the settings to {}", failure);
        logged = failure;
    }
    if (!alerted && alert != nullptr)
        alert ("Save Failed", "The settings could not be saved to " + file.getFullPathName() + ": " +
                                  saved.getErrorMessage() + ". Changes may be lost when the program closes.");
    alerted = true;
    return false;
}
