#pragma once

#include "ui/mappings/CurveRules.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The response curve of a movement mapping over its grid: the ends and control handles are dragged,
// a double-click restores the diagonal, and the live input is marked on the curve and both axes.
// It knows no tree; its owner loads it and writes its points back.
class BezierCurve : public juce::Component, public juce::TooltipClient
{
public:
    explicit BezierCurve (std::uint8_t curveType);

    std::function<void()> onPointsChanged;
    std::function<void()> onDragStart;
    std::function<void()> onDragEnd;

    // The stored points with the type's rule and the constraints.
    void setPoints (const BezierPoints& points);
    void setCurveType (std::uint8_t newType);
    std::uint8_t getCurveType() const noexcept { return curveType; }
    void setDisplayValue (float input);
    float getDisplayValue() const noexcept { return displayValue; }

    const CurvePoints& getPoints() const noexcept { return points; }

    // The area the curve is drawn in.
    juce::Rectangle<float> getPlotArea() const;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    juce::String getTooltip() override;

private:
    std::uint8_t curveType;
    CurvePoints points;
    float displayValue = 0.0f;
    CurveHandle dragged = CurveHandle::none;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BezierCurve)
};
