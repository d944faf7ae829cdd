#include "ui/mappings/TapCircle.h"

#include "lookandfeel/Palette.h"
#include "ui/mappings/MappingRules.h"

float TapCircle::getSensitivity() const
{
    return tapSensitivity (position);
}

void TapCircle::setSensitivity (float sensitivity)
{
    position = tapPosition (sensitivity);
    repaint();
}

void TapCircle::setLevel (float newLevel)
{
    level = newLevel;
    repaint();
}

void TapCircle::mouseDown (const juce::MouseEvent&)
{
    dragStartPosition = position;
    if (isEnabled() && onDragStart != nullptr)
        onDragStart();
}

void TapCircle::mouseDrag (const juce::MouseEvent& event)
{
    if (!isEnabled() || getHeight() <= 0)
        return;

    position = juce::jlimit (
        0.2f, 1.0f, dragStartPosition - (float) event.getDistanceFromDragStartY() / (float) getHeight());
    repaint();
    if (onValueChange != nullptr)
        onValueChange();
}

void TapCircle::mouseUp (const juce::MouseEvent&)
{
    if (isEnabled() && onDragEnd != nullptr)
        onDragEnd();
}

void TapCircle::mouseDoubleClick (const juce::MouseEvent&)
{
    if (!isEnabled())
        return;

    position = 0.6f;
    repaint();
    if (onValueChange != nullptr)
        onValueChange();
    if (onDragEnd != nullptr)
        onDragEnd();
}

void TapCircle::paint (juce::Graphics& g)
{
    const auto radius = (float) getHeight() * 0.5f;
    const juce::Point<float> centre ((float) (getWidth() / 2), (float) (getHeight() / 2));
    const auto ring = [&] (int i)
    {
        const auto r = (float) i * radius / 20.0f;
        g.drawEllipse (juce::Rectangle<float> (centre.x - r, centre.y - r, 2.0f * r, 2.0f * r), 1.0f);
    };

    g.setColour (Palette::accent.withAlpha (0.3f));
    for (int i = 0; i < 20; ++i)
        ring (i);

    g.setColour (Palette::accent);
    const auto lit = (int) (level * 20.0f);
    for (int i = 0; i < lit; ++i)
        ring (i);

    g.setColour (findColour (juce::Slider::trackColourId));
    const juce::Point<float> tip (centre.x, centre.y - (radius * position - 2.5f));
    g.drawLine ({centre, tip}, 1.0f);
    for (const auto point : {tip, centre})
        g.fillEllipse (juce::Rectangle<float> (5.0f, 5.0f).withCentre (point));
}

juce::String TapCircle::getTooltip()
{
    if (isMouseButtonDown (true))
        return "Tap sensitivity: " + juce::String (getSensitivity(), 2);
    return "Drag the white up or down to increase or decrease the tap sensitivity";
}
