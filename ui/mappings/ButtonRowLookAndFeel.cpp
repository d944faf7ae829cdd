#include "ui/mappings/ButtonRowLookAndFeel.h"

ButtonRowLookAndFeel::ButtonRowLookAndFeel()
{
    setColour (juce::PopupMenu::highlightedBackgroundColourId, Palette::highlight);
    setColour (juce::PopupMenu::backgroundColourId, Palette::sidebarBackground);
    setColour (juce::ComboBox::textColourId, Palette::accent);
    setColour (juce::TextButton::textColourOffId, Palette::accent);
    setColour (juce::TextButton::textColourOnId, Palette::text);
}

juce::Font ButtonRowLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return juce::Font (16.0f);
}

void ButtonRowLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button,
                                           bool shouldDrawButtonAsHighlighted, bool)
{
    const auto on =
        shouldDrawButtonAsHighlighted || (button.getClickingTogglesState() && button.getToggleState());
    const auto colour =
        button.findColour (on ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId);
    drawButtonTextWithColour (g, button, colour, juce::Justification::centred, false, false);
}

void ButtonRowLookAndFeel::drawComboBox (juce::Graphics& g, int, int, bool, int, int, int, int,
                                         juce::ComboBox& box)
{
    drawComboBoxWithColours (g, box, Palette::text, findColour (juce::ComboBox::textColourId), false);
}

void ButtonRowLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    label.setBounds (0, 0, box.getWidth(), box.getHeight());
    label.setFont (getComboBoxFont (box));
}
