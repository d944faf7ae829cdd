#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Shows a modal alert with one "Close" button (result 1) and, when both are given, a link. The
// window owns itself until it is dismissed; the pointer returned goes null then, and onDismissed is
// called after it.
juce::Component::SafePointer<juce::AlertWindow>
showAlert (juce::Component* associatedComponent, const juce::String& title, const juce::String& message,
           const juce::String& linkText, const juce::URL& url, std::function<void()> onDismissed = {});
