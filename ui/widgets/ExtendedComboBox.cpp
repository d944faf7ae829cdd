#include "ui/widgets/ExtendedComboBox.h"

#include "lookandfeel/Palette.h"

#include <utility>

ExtendedComboBox::ExtendedComboBox()
    : juce::ComboBox (juce::String())
{
    // The label is replaced when the look-and-feel changes, so listen to nested children as well.
    addMouseListener (this, true);
    setColour (juce::ComboBox::textColourId, Palette::text);
}

ExtendedComboBox::~ExtendedComboBox()
{
    removeMouseListener (this);
}

void ExtendedComboBox::mouseEnter (const juce::MouseEvent&)
{
    if (isEnabled())
        repaint();
}

void ExtendedComboBox::mouseExit (const juce::MouseEvent&)
{
    if (isEnabled())
        repaint();
}

void ExtendedComboBox::mouseDown (const juce::MouseEvent& event)
{
    // A list shown before has closed since; the one this press asks for has not shown yet.
    if (!isPopupActive())
        listShown = false;
    juce::ComboBox::mouseDown (event);
}

bool ExtendedComboBox::keyPressed (const juce::KeyPress& key)
{
    if (isWaitingForItsList())
    {
        typedAhead.push_back (key);
        return true;
    }

    if (key != juce::KeyPress (juce::KeyPress::spaceKey) && key != juce::KeyPress (juce::KeyPress::returnKey))
        return false;

    showPopup();
    return true;
}

void ExtendedComboBox::showPopup()
{
    juce::ComboBox::showPopup();
    listShown = isPopupActive();

    // The list is the modal component now; it takes the keys typed for it in their order.
    const auto keys = std::exchange (typedAhead, {});
    const SafePointer<ExtendedComboBox> box (this);
    for (const auto& key : keys)
        if (auto* list = getCurrentlyModalComponent(); box != nullptr && list != nullptr && list != this)
            list->keyPressed (key);
}
