#include "ui/mappings/MovementSliderLookAndFeels.h"

#include "ui/mappings/CurveRules.h"

namespace
{
bool isHorizontalStyle (juce::Slider::SliderStyle style)
{
    return style == juce::Slider::LinearHorizontal || style == juce::Slider::LinearBar ||
           style == juce::Slider::TwoValueHorizontal || style == juce::Slider::ThreeValueHorizontal;
}
} // namespace

void DisplaySliderLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                                 float sliderPos, float, float,
                                                 juce::Slider::SliderStyle style, juce::Slider& slider)
{
    const auto radius = (float) getSliderThumbRadius (slider);
    const auto centre = isHorizontalStyle (style)
                            ? juce::Point<float> (sliderPos, (float) y + (float) height * 0.5f)
                            : juce::Point<float> ((float) x + (float) width * 0.5f, sliderPos);
    g.setColour (Palette::accent);
    g.fillEllipse (juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (centre));
}

void RotarySliderLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                                float sliderPos, float minSliderPos, float maxSliderPos,
                                                juce::Slider::SliderStyle style, juce::Slider& slider)
{
    constexpr float halfPi = juce::MathConstants<float>::halfPi;
    constexpr float pi = juce::MathConstants<float>::pi;

    const auto twoValue =
        style == juce::Slider::TwoValueHorizontal || style == juce::Slider::TwoValueVertical;
    const auto threeValue =
        style == juce::Slider::ThreeValueHorizontal || style == juce::Slider::ThreeValueVertical;

    const auto radius = (float) width * 0.5f;
    const auto track = juce::jmin (6.0f, radius * 0.5f);
    const auto arcRadius = radius - track * 0.5f;
    const auto thumb = (float) getSliderThumbRadius (slider);
    const auto cx = (float) x + 10.0f + (float) juce::jmax (0, width - 20) * 0.5f;
    const auto cy = (float) y + 0.85f * (float) juce::jmax (0, height - 20);

    const auto angleOf = [cx, radius] (float position) { return rollAngle (position, cx, radius); };
    const auto pointAt = [cx, cy] (float r, float angle)
    { return juce::Point<float> (cx + r * std::sin (angle), cy - r * std::cos (angle)); };

    const auto valueAngle = angleOf (sliderPos);

    if (twoValue || threeValue)
    {
        const auto minAngle = angleOf (minSliderPos);
        const auto maxAngle = angleOf (maxSliderPos);
        const auto gap =
            arcRadius > 0.0f ? std::asin (juce::jlimit (-1.0f, 1.0f, track * 0.5f / arcRadius)) : 0.0f;
        const juce::PathStrokeType stroke (track, juce::PathStrokeType::curved, juce::PathStrokeType::square);

        const auto strokeArc = [&] (float from, float to, juce::Colour colour)
        {
            juce::Path arc;
            arc.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, from, to, true);
            g.setColour (colour);
            g.strokePath (arc, stroke);
        };

        if (maxAngle > -halfPi && minAngle < halfPi)
            strokeArc (juce::jmax (-halfPi, minAngle + gap), juce::jmin (halfPi, maxAngle - gap),
                       slider.findColour (juce::Slider::trackColourId));
        if (minAngle > -halfPi)
            strokeArc (gap - halfPi, minAngle - gap, slider.findColour (juce::Slider::backgroundColourId));
        if (maxAngle < halfPi)
            strokeArc (maxAngle + gap, halfPi - gap, slider.findColour (juce::Slider::backgroundColourId));

        g.setColour (juce::Colours::white);
        for (const auto angle : {minAngle, maxAngle})
        {
            const auto tip = pointAt (radius, angle);
            juce::Path pointer;
            pointer.startNewSubPath (tip);
            pointer.lineTo (tip + juce::Point<float> (thumb / 2.0f, 0.6f * thumb));
            pointer.lineTo (tip + juce::Point<float> (thumb / 2.0f, thumb));
            pointer.lineTo (tip + juce::Point<float> (-thumb / 2.0f, thumb));
            pointer.lineTo (tip + juce::Point<float> (-thumb / 2.0f, 0.6f * thumb));
            pointer.closeSubPath();
            g.fillPath (pointer, juce::AffineTransform::rotation (angle - pi, tip.x, tip.y));
        }

        if (threeValue)
        {
            const auto centre = pointAt (radius, valueAngle);
            const auto w = thumb / 3.0f * 0.5f;
            juce::Path mark;
            mark.startNewSubPath (centre + juce::Point<float> (-w, 0.0f));
            mark.lineTo (centre + juce::Point<float> (-w, -thumb));
            mark.lineTo (centre + juce::Point<float> (w, -thumb));
            mark.lineTo (centre + juce::Point<float> (w, 0.0f));
            mark.closeSubPath();
            g.setColour (slider.findColour (juce::Slider::thumbColourId));
            g.fillPath (mark, juce::AffineTransform::rotation (valueAngle, centre.x, centre.y));
        }
        return;
    }

    g.setColour (slider.findColour (juce::Slider::thumbColourId));
    g.fillEllipse (
        juce::Rectangle<float> (2.0f * thumb, 2.0f * thumb).withCentre (pointAt (arcRadius, valueAngle)));
}
