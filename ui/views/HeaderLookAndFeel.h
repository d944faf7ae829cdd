#pragma once

#include "lookandfeel/KestrovaLookAndFeel.h"

#include <optional>

// The header's buttons, plug-in chooser and MIDI control: no background unless toggled on, text
// in the palette's on/off/hover colours, and combo texts that are never squeezed. The chooser keeps
// the shared combo drawing with its menu icon.
class HeaderLookAndFeel : public KestrovaLookAndFeel
{
public:
    HeaderLookAndFeel();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;
    juce::Label* createComboBoxTextBox (juce::ComboBox&) override;

    // The fill of a toggled-on button's background; none while it is off.
    static std::optional<juce::Colour> backgroundFill (juce::Colour colour, bool toggledOn, bool highlighted,
                                                       bool down);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeaderLookAndFeel)
};

// The drop-downs of the MIDI program popup: text over the whole box and no menu icon.
class NoComboBoxIconLookAndFeel : public HeaderLookAndFeel
{
public:
    NoComboBoxIconLookAndFeel() = default;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NoComboBoxIconLookAndFeel)
};
