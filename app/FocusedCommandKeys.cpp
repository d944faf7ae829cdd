#include "app/FocusedCommandKeys.h"

#include "ui/widgets/ExtendedComboBox.h"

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
        focused->addKeyListener (this);
        hooked = focused;
    }
}

void FocusedCommandKeys::release()
{
    if (hooked != nullptr)
        hooked->removeKeyListener (this);
    hooked = nullptr;
}

bool FocusedCommandKeys::keyPressed (const juce::KeyPress& key, juce::Component* origin)
{
    if (auto* box = dynamic_cast<ExtendedComboBox*> (origin); box != nullptr && box->isWaitingForItsList())
        return false;
    return commandKeys.keyPressed (key, origin);
}

bool FocusedCommandKeys::keyStateChanged (bool isKeyDown, juce::Component* origin)
{
    return commandKeys.keyStateChanged (isKeyDown, origin);
}
