#include "firmware/dialog/UpdateDialogLookAndFeel.h"

UpdateDialogLookAndFeel::UpdateDialogLookAndFeel()
{
    setColour (juce::ProgressBar::backgroundColourId, Palette::windowBackground);
    setColour (juce::ProgressBar::foregroundColourId, juce::Colours::black.withAlpha (0.8f));
}

void UpdateDialogLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button,
                                              bool shouldDrawButtonAsHighlighted, bool)
{
    const auto colourId = shouldDrawButtonAsHighlighted || button.getToggleState()
                              ? juce::TextButton::textColourOnId
                              : juce::TextButton::textColourOffId;
    drawButtonTextWithColour (g, button, findColour (colourId), juce::Justification::centred, true, true);
}
