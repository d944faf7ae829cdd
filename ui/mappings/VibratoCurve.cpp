#include "ui/mappings/VibratoCurve.h"

#include "lookandfeel/Palette.h"
#include "ui/mappings/CurvePainting.h"
#include "ui/mappings/MappingRules.h"

void VibratoCurve::setPoints (const Points& points)
{
    stringPoints = points;
    repaint();
}

void VibratoCurve::setSensitivity (float sensitivity)
{
    const auto c = vibratoHalfLength (sensitivity);
    setPoints ({{{0.5f, 0.5f - c}, {0.5f, 0.5f}, {0.5f, 0.5f + c}, {0.0f, 0.0f}}});
}

float VibratoCurve::getHalfLength() const
{
    return stringPoints[1].y - stringPoints[0].y;
}

void VibratoCurve::setDisplayValue (float t)
{
    const auto c = (stringPoints[2].y - stringPoints[0].y) / 2.0f;
    stringPoints[1].x = (0.5f - c) + 2.0f * c * t;
    repaint();
}

void VibratoCurve::mouseDown (const juce::MouseEvent&)
{
    if (!isEnabled())
        return;

    dragStartPoints = stringPoints;
    if (onDragStart != nullptr)
        onDragStart();
}

void VibratoCurve::mouseDrag (const juce::MouseEvent& event)
{
    if (!isEnabled() || getHeight() <= 0)
        return;

    const auto d = (float) event.getDistanceFromDragStartY() / (2.0f * (float) getHeight());
    stringPoints[2].y = juce::jlimit (0.6f, 1.0f, dragStartPoints[2].y - d);
    stringPoints[0].y = juce::jlimit (0.0f, 0.4f, dragStartPoints[0].y + d);
    repaint();
    if (onValueChange != nullptr)
        onValueChange();
}

void VibratoCurve::mouseUp (const juce::MouseEvent&)
{
    if (isEnabled() && onDragEnd != nullptr)
        onDragEnd();
}

void VibratoCurve::mouseDoubleClick (const juce::MouseEvent&)
{
    if (!isEnabled())
        return;

    stringPoints[0] = {0.5f, 0.25f};
    stringPoints[1] = {0.5f, 0.5f};
    stringPoints[2] = {0.5f, 0.75f};
    repaint();
    if (onValueChange != nullptr)
        onValueChange();
    if (onDragEnd != nullptr)
        onDragEnd();
}

void VibratoCurve::paint (juce::Graphics& g)
{
    const juce::Rectangle<float> inner (10.0f, 10.0f, (float) juce::jmax (0, getWidth() - 20),
                                        (float) juce::jmax (0, getHeight() - 20));
    g.setColour (Palette::accent.withAlpha (0.3f));
    drawCurveGrid (g, inner, 20);
    g.drawRect (inner, 1.0f);

    g.setColour (findColour (juce::Slider::trackColourId));
    const juce::Rectangle<float> handles (inner.getX() + 2.5f, inner.getY() + 2.5f,
                                          juce::jmax (0.0f, inner.getWidth() - 5.0f),
                                          juce::jmax (0.0f, inner.getHeight() - 5.0f));
    const auto toPixel = [handles] (juce::Point<float> point) { return normalisedToPixel (point, handles); };

    drawCurvePoint (g, toPixel (stringPoints[0]), 2.5f, true);
    drawCurvePoint (g, toPixel (stringPoints[2]), 2.5f, true);

    path.clear();
    path.startNewSubPath (toPixel (stringPoints[0]));
    path.quadraticTo (toPixel (stringPoints[1]), toPixel (stringPoints[2]));
    g.strokePath (path, juce::PathStrokeType (1.0f));
}

juce::String VibratoCurve::getTooltip()
{
    if (isMouseButtonDown (true))
        return "Vibrato sensitivity: " + juce::String (vibratoSensitivity (getHalfLength()), 2);
    return "Drag the white up or down to increase or decrease the vibrato sensitivity";
}
