#pragma once

#include "ui/mappings/MovementSliderLookAndFeels.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The movement editor's slider face: the movement range (and in presets with accumulative movements
// the centre) on one slider, the live position on a second one above it that ignores the mouse.
class MovementSlider : public juce::Component, public juce::TooltipClient, public juce::ValueTree::Listener
{
public:
    MovementSlider (juce::ValueTree mapping, juce::UndoManager& undoManager);
    ~MovementSlider() override;

    void setRange (float min, float max);
    void setDisplayValue (float position);
    float mapInputToDisplay (float input) const;

    juce::Slider& getRangeSlider() noexcept { return rangeSlider; }
    juce::Slider& getDisplaySlider() noexcept { return displaySlider; }

    void resized() override;
    juce::String getTooltip() override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

private:
    void rangeChanged (juce::UndoManager& undoManager);
    float middleValue();

    juce::ValueTree mapping;
    juce::String lastChangedProperty;
    RotarySliderLookAndFeel rotaryLookAndFeel;
    DisplaySliderLookAndFeel displayLookAndFeel;
    juce::Slider rangeSlider;
    juce::Slider displaySlider;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MovementSlider)
};
