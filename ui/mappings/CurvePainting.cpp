#include "ui/mappings/CurvePainting.h"

void drawCurveGrid (juce::Graphics& g, juce::Rectangle<float> area, int divisions)
{
    if (!(area.getWidth() > 0.0f) || divisions <= 0)
        return;

    const auto step = area.getWidth() / (float) divisions;
    auto offset = 0.0f;
    do
    {
        offset += step;
        g.drawLine (area.getX(), area.getY() + offset, area.getRight(), area.getY() + offset, 1.0f);
        g.drawLine (area.getX() + offset, area.getY(), area.getX() + offset, area.getBottom(), 1.0f);
    } while (offset < area.getWidth());
}

juce::Point<float> normalisedToPixel (juce::Point<float> point, juce::Rectangle<float> area)
{
    return {area.getX() + area.getWidth() * point.x, area.getBottom() - area.getHeight() * point.y};
}

juce::Point<float> pixelToNormalised (juce::Point<float> pixel, juce::Rectangle<float> area)
{
    return {juce::jmap (pixel.x, area.getX(), area.getRight(), 0.0f, 1.0f),
            juce::jmap (pixel.y, area.getBottom(), area.getY(), 0.0f, 1.0f)};
}

void drawCurvePoint (juce::Graphics& g, juce::Point<float> centre, float radius, bool filled)
{
    const auto square = juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (centre);
    if (filled)
        g.fillEllipse (square);
    else
        g.drawEllipse (square, 1.0f);
}
