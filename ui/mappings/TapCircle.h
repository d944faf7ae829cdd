#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The tap sensitivity as a radius line in twenty rings: dragging up lengthens it, a double-click
// resets it, and each tap lights the rings from the centre by its strength.
class TapCircle : public juce::Component, public juce::TooltipClient
{
public:
    TapCircle() = default;

    std::function<void()> onValueChange;
    std::function<void()> onDragStart;
    std::function<void()> onDragEnd;

    float getSensitivity() const;
    void setSensitivity (float sensitivity);
    float getPosition() const noexcept { return position; }
    float getLevel() const noexcept { return level; }
    void setLevel (float newLevel);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override { repaint(); }
    juce::String getTooltip() override;

private:
    float position = 0.6f;
    float level = 0.0f;
    float dragStartPosition = 0.6f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TapCircle)
};
