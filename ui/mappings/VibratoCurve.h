#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

// The vibrato sensitivity as a vertical string over a grid: dragging up lengthens it, a
// double-click resets it, and the live value bends it left and right.
class VibratoCurve : public juce::Component, public juce::TooltipClient
{
public:
    using Points = std::array<juce::Point<float>, 4>;

    VibratoCurve() = default;

    std::function<void()> onValueChange;
    std::function<void()> onDragStart;
    std::function<void()> onDragEnd;

    // The lower end, the bend's control point, the upper end and an unused fourth point.
    void setPoints (const Points& points);
    const Points& getPoints() const noexcept { return stringPoints; }

    // The string of a sensitivity, straight.
    void setSensitivity (float sensitivity);
    float getHalfLength() const;
    void setDisplayValue (float t);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override { repaint(); }
    juce::String getTooltip() override;

private:
    juce::Path path;
    Points stringPoints{{{0.0f, 0.0f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {1.0f, 1.0f}}};
    Points dragStartPoints = stringPoints;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VibratoCurve)
};
