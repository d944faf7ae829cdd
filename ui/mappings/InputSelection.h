#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The kind column at the left of a mapping editor: the mapping's kind as an icon, which unfolds one
// icon per other kind below it. A mouse-down elsewhere in the application folds the list again.
class InputSelection : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit InputSelection (int type);
    ~InputSelection() override;

    std::function<void (int)> onTypeSelected;
    std::function<void (bool)> onListShown;

    void showAlternatives (bool show);

    // The owner's tooltip shows only while the mouse is over the current kind's icon.
    juce::String getTooltip() override;
    void setTooltip (const juce::String& newTooltip) override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override {}
    void resized() override;

    juce::DrawableButton& getTypeButton() noexcept { return typeButton; }
    const juce::OwnedArray<juce::DrawableButton>& getAlternatives() const noexcept { return alternatives; }

private:
    juce::DrawableButton typeButton{juce::String(), juce::DrawableButton::ImageFitted};
    juce::OwnedArray<juce::DrawableButton> alternatives;
    bool watchingPresses = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InputSelection)
};
