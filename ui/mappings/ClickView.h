#pragma once

#include "ui/mappings/ViewBase.h"

#include <memory>

// The editor of a button-click mapping: the frame plus the controller button (its icon) and the
// button event (its name), each stepped with two arrows, and trigger or latching behaviour. The
// whole face flashes with each press.
class ClickView : public ViewBase, private juce::Timer, private juce::AsyncUpdater
{
public:
    ClickView (juce::ValueTree mapping, juce::UndoManager& undoManager,
               const std::optional<juce::StringArray>& parameterNames);
    ~ClickView() override;

    void updateButtonEvent();
    void setDimmed (bool dim) override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    juce::ComboBox& getClickTypeBox() noexcept { return clickTypeBox; }
    const juce::Drawable* getButtonIcon() const noexcept { return buttonIcon.get(); }
    juce::Label& getEventLabel() noexcept { return eventLabel; }
    juce::Button& getButtonLeft() noexcept { return buttonLeft; }
    juce::Button& getButtonRight() noexcept { return buttonRight; }
    juce::Button& getEventLeft() noexcept { return eventLeft; }
    juce::Button& getEventRight() noexcept { return eventRight; }
    float getFlashLevel() const noexcept { return flashLevel; }
    bool isFlashing() const { return isTimerRunning(); }

private:
    void timerCallback() override;
    void handleAsyncUpdate() override;
    void step (bool controllerButton, int direction);

    ExtendedComboBox clickTypeBox;
    juce::Rectangle<int> flashArea;
    float flashLevel = 0.0f;
    std::unique_ptr<juce::Drawable> buttonIcon;
    juce::Rectangle<int> iconArea;
    juce::Label eventLabel;
    juce::DrawableButton buttonLeft{juce::String(), juce::DrawableButton::ImageFitted};
    juce::DrawableButton buttonRight{juce::String(), juce::DrawableButton::ImageFitted};
    juce::DrawableButton eventLeft{juce::String(), juce::DrawableButton::ImageFitted};
    juce::DrawableButton eventRight{juce::String(), juce::DrawableButton::ImageFitted};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ClickView)
};
