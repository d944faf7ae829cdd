#include "app/FocusedCommandKeys.h"

FocusedCommandKeys::FocusedCommandKeys (juce::Component& windowToWatch, juce::KeyListener& keys)
    : window (windowToWatch)
    , commandKeys (keys)
{
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

FocusedCommandKeys::~FocusedCommandKeys()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    release();
}

void FocusedCommandKeys::globalFocusChanged (juce::Component* focused)
{
    if (focused == hooked.getComponent())
        return;

    release();
    // The window hears its own keys already; a key listener is asked before the control it sits on.
    if (focused != nullptr && window.isParentOf (focused) &&
        dynamic_cast<juce::TextEditor*> (focused) == nullptr)
    {
        focused->addKeyListener (&commandKeys);
        hooked = focused;
    }
}

void FocusedCommandKeys::release()
{
    if (hooked != nullptr)
        hooked->removeKeyListener (&commandKeys);
    hooked = nullptr;
}
