#pragma once

#include "lookandfeel/KestrovaLookAndFeel.h"

// The small controls of a mapping editor's frame: bare text or icons without background, text in the
// accent colour that turns light while highlighted or on, and combo boxes without an arrow.
class ButtonRowLookAndFeel : public KestrovaLookAndFeel
{
public:
    ButtonRowLookAndFeel();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override {}
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ButtonRowLookAndFeel)
};
