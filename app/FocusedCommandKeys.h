#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Gives a window's command keys precedence over the control that has the focus: a focused control
// (a list, a slider, the scrolled grid around it) would otherwise take the arrow and digit keys before
// they reach the window. A text editor keeps every key it takes, so typing stays typing, and a list
// on its way to the screen keeps the keys typed for it.
// Message thread only.
class FocusedCommandKeys : private juce::FocusChangeListener, private juce::KeyListener
{
public:
    // The window whose controls are watched, and the listener that runs its commands.
    FocusedCommandKeys (juce::Component& window, juce::KeyListener& commandKeys);
    ~FocusedCommandKeys() override;

private:
    void globalFocusChanged (juce::Component* focused) override;
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;
    bool keyStateChanged (bool isKeyDown, juce::Component* origin) override;
    void release();

    juce::Component& window;
    juce::KeyListener& commandKeys;
    juce::Component::SafePointer<juce::Component> hooked;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FocusedCommandKeys)
};
