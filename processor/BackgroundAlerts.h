#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Alerts of work the user did not start (a background save that failed, a device that went, a warning at
// start) wait their turn: each opens once no alert or question is open, in the order they came, so that
// none takes a key the user types to answer a question, and none is lost. Message thread.
namespace backgroundAlerts
{
// Runs `open`, which opens one alert, at once when no alert is open; else once the alerts open by then,
// and those that open meanwhile, have closed.
void openInTurn (std::function<void()> open);
} // namespace backgroundAlerts

// A warning window that does not wait for the user, opened in turn.
void showWarningAlertAsync (const juce::String& title, const juce::String& message);
