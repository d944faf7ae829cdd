#pragma once

#include "ui/views/DeviceTreeItems.h"
#include "ui/widgets/ExtendedComboBox.h"

// A controller's settings: a command row per button, their reset, hand orientation, active and
// recenter.
class SettingsPanel::ContentComponent : public juce::Component, private juce::ValueTree::Listener
{
public:
    using RecenterYuvo = ::RecenterYuvo;

    ContentComponent (juce::ValueTree state, juce::UndoManager& undoManager,
                      juce::MessageListener& processor);
    ~ContentComponent() override;

    class ButtonRow;

    class LookAndFeel : public KestrovaLookAndFeel
    {
    public:
        LookAndFeel();
        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                                   bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                             bool shouldDrawButtonAsDown) override;
        void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX,
                           int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
        juce::Font getComboBoxFont (juce::ComboBox&) override;
        void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    };

    class ResetButtonLookAndFeel : public KestrovaLookAndFeel
    {
    public:
        ResetButtonLookAndFeel();
        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override
        {
        }
        juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
        void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                             bool shouldDrawButtonAsDown) override;
    };

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::TextButton& getOrientationButton() noexcept { return orientationButton; }
    juce::TextButton& getResetButton() noexcept { return resetButton; }
    juce::DrawableButton& getActiveButton() noexcept { return activeButton; }
    juce::DrawableButton& getRecenterButton() noexcept { return recenterButton; }
    const juce::OwnedArray<ButtonRow>& getRows() const noexcept { return rows; }

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;

    juce::ValueTree state;
    juce::UndoManager& undoManager;
    juce::MessageListener& processor;
    LookAndFeel lookAndFeel;
    ResetButtonLookAndFeel resetLookAndFeel;
    juce::Label clickLabel{juce::String(), "Click"};
    juce::Label longPressLabel{juce::String(), "Long Press"};
    juce::TextButton orientationButton;
    juce::TextButton resetButton{"Reset button configuration"};
    juce::DrawableButton activeButton{juce::String(), juce::DrawableButton::ImageOnButtonBackground};
    juce::DrawableButton recenterButton{juce::String(), juce::DrawableButton::ImageOnButtonBackground};
    juce::OwnedArray<ButtonRow> rows;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ContentComponent)
};

// One button's commands: its icon, the command of a click and that of a long press.
class SettingsPanel::ContentComponent::ButtonRow : public juce::Component,
                                                   public juce::SettableTooltipClient,
                                                   private juce::ValueTree::Listener
{
public:
    ButtonRow (juce::ValueTree button, juce::UndoManager& undoManager);
    ~ButtonRow() override;

    // Refills both boxes from the node and lays the row out again.
    void updateAvailableCommands();

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::ComboBox& getClickBox() noexcept { return clickBox; }
    juce::ComboBox& getHoldBox() noexcept { return holdBox; }

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void fillCommandBox (juce::ComboBox& box, const juce::Identifier& property);
    void commandChosen (juce::ComboBox& box, const juce::Identifier& property);

    juce::ValueTree button;
    juce::UndoManager& undoManager;
    std::unique_ptr<juce::Drawable> icon;
    ExtendedComboBox clickBox;
    ExtendedComboBox holdBox;
    juce::Rectangle<int> iconBounds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ButtonRow)
};
