#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The main window's content as a plug-in window sees it: the keys a plug-in's editor did not use go
// there, so that computer-keyboard notes and the octave keys keep working while a plug-in window has
// the focus.
class KeyForwardingTarget
{
public:
    virtual ~KeyForwardingTarget() = default;
    virtual bool forwardedKeyPressed (const juce::KeyPress& key) = 0;
    virtual bool forwardedKeyStateChanged (bool isKeyDown) = 0;

    // The content of the desktop's first top-level window when it takes forwarded keys, else null.
    static KeyForwardingTarget* findMainWindowTarget();
};
