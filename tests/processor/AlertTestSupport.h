#pragma once

#include "tests/support/MessageLoopWaits.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

// The alert on top of the modal stack, or null when none is open.
inline juce::AlertWindow* findOpenAlert()
{
    return dynamic_cast<juce::AlertWindow*> (
        juce::ModalComponentManager::getInstance()->getModalComponent (0));
}

// The alert's message: the window describes itself as its title, ". " and the message.
inline juce::String getAlertMessage (const juce::AlertWindow& alert)
{
    return alert.getDescription().fromFirstOccurrenceOf (alert.getName() + ". ", false, false);
}

// Closes the open alert with the given button result and runs the message loop until the alerts
// are gone and their callbacks, posted when they closed, have run.
inline void dismissAlert (int result)
{
    auto& modal = *juce::ModalComponentManager::getInstance();
    if (auto* alert = modal.getModalComponent (0))
        alert->exitModalState (result);

    EXPECT_TRUE (messageLoop::runUntil ([&] { return modal.getNumModalComponents() == 0; }));
    EXPECT_TRUE (messageLoop::deliverPosted());
}
