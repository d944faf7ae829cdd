#include "ui/widgets/ExtendedComboBox.h"

#include "lookandfeel/Palette.h"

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

bool ExtendedComboBox::keyPressed (const juce::KeyPress& key)
{
    if (key != juce::KeyPress (juce::KeyPress::spaceKey) && key != juce::KeyPress (juce::KeyPress::returnKey))
        return false;

    showPopup();
    return true;
}
