#pragma once

#include "core/YuvoRecords.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Opens the modal "Firmware update available" dialog around a new update view and returns at once.
// The dialog owns the view and deletes itself when dismissed; onDismissed then runs on the message
// thread, however the dialog was closed. Its callers need not know the window code behind it.
juce::DialogWindow* launchFirmwareUpdateDialog (juce::ValueTree updateTree, const juce::ValueTree& device,
                                                const Yuvo::Version& newVersion,
                                                juce::Component* centreAround,
                                                std::function<void()> onDismissed);
