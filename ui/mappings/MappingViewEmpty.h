#pragma once

#include "lookandfeel/KestrovaLookAndFeel.h"
#include "ui/mappings/MappingRules.h"

// The add-function cell, last in the mapping grid: one button per kind appends a new mapping of that
// kind to the preset. A cover showing "+" hides the buttons until the mouse rests on the cell, or the
// keyboard's focus reaches one of them.
class MappingViewEmpty : public juce::Component, private juce::Timer
{
public:
    // The preset is the PRESET or YUVOFRONT node of the grid.
    MappingViewEmpty (const juce::ValueTree& preset, juce::UndoManager& undoManager);
    ~MappingViewEmpty() override;

    class ImageButton;

    class Overlay : public juce::Component
    {
    public:
        Overlay() = default;
        void paint (juce::Graphics&) override;
    };

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void focusOfChildComponentChanged (FocusChangeType) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    const juce::OwnedArray<ImageButton>& getButtons() const noexcept { return buttons; }
    Overlay& getOverlay() noexcept { return overlay; }

private:
    void timerCallback() override;

    juce::OwnedArray<ImageButton> buttons;
    Overlay overlay;
    CoverFade fade;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MappingViewEmpty)
};

// One kind: its icon above its name. The icon, the name and the free area around them all add.
class MappingViewEmpty::ImageButton : public juce::Component, public juce::SettableTooltipClient
{
public:
    ImageButton (const juce::ValueTree& preset, juce::UndoManager& undoManager, int kind,
                 const char* iconSvg);
    ~ImageButton() override;

    class LookAndFeel : public KestrovaLookAndFeel
    {
    public:
        LookAndFeel() = default;
        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override
        {
        }
        juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
        void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                             bool shouldDrawButtonAsDown) override;
    };

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void resized() override;

    juce::DrawableButton& getIconButton() noexcept { return iconButton; }
    juce::TextButton& getTextButton() noexcept { return textButton; }

private:
    LookAndFeel lookAndFeel;
    juce::DrawableButton iconButton{juce::String(), juce::DrawableButton::ImageOnButtonBackground};
    juce::TextButton textButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImageButton)
};
