#include "ui/mappings/BezierCurve.h"

#include "lookandfeel/Palette.h"
#include "ui/mappings/CurvePainting.h"

BezierCurve::BezierCurve (std::uint8_t type)
    : curveType (type)
{
}

void BezierCurve::setPoints (const BezierPoints& newPoints)
{
    points = toCurvePoints (newPoints);
    settlePoints (points, curveType);
    repaint();
}

void BezierCurve::setCurveType (std::uint8_t newType)
{
    curveType = newType;
    setCurveTypeOnPoints (points, curveType);
    repaint();
}

void BezierCurve::setDisplayValue (float input)
{
    displayValue = input;
    repaint();
}

juce::Rectangle<float> BezierCurve::getPlotArea() const
{
    return {10.0f, 10.0f, (float) juce::jmax (0, getWidth() - 20), (float) juce::jmax (0, getHeight() - 20)};
}

void BezierCurve::mouseDown (const juce::MouseEvent& event)
{
    if (!isEnabled())
        return;

    dragged = pressCurve (points, curveType, mouseToNormalised (event.getPosition(), getLocalBounds()));
    if (onDragStart != nullptr)
        onDragStart();
    repaint();
}

void BezierCurve::mouseDrag (const juce::MouseEvent& event)
{
    if (!isEnabled() || dragged == CurveHandle::none)
        return;

    dragCurve (points, curveType, dragged, mouseToNormalised (event.getPosition(), getLocalBounds()));
    repaint();
    if (onPointsChanged != nullptr)
        onPointsChanged();
}

void BezierCurve::mouseUp (const juce::MouseEvent&)
{
    if (!isEnabled())
        return;

    dragged = CurveHandle::none;
    constrainPoints (points);
    repaint();
    if (onDragEnd != nullptr)
        onDragEnd();
}

void BezierCurve::mouseDoubleClick (const juce::MouseEvent&)
{
    if (!isEnabled())
        return;

    points = CurvePoints{};
    repaint();
    if (onPointsChanged != nullptr)
        onPointsChanged();
    if (onDragEnd != nullptr)
        onDragEnd();
}

void BezierCurve::paint (juce::Graphics& g)
{
    const auto plot = getPlotArea();
    const auto toPixel = [plot] (CurvePoints::Point point) { return normalisedToPixel (point, plot); };

    g.setColour (Palette::accent.withAlpha (0.3f));
    drawCurveGrid (g, plot, 20);
    g.drawRect (plot, 1.0f);

    const auto track = findColour (juce::Slider::trackColourId);
    g.setColour (track);

    juce::Path path;
    path.startNewSubPath (toPixel (points.p0));
    if (curveType == curve::linear)
        path.lineTo (toPixel (points.p3));
    else if (curveType == curve::cubic)
        path.cubicTo (toPixel (points.p1), toPixel (points.p2), toPixel (points.p3));
    else if (curveType == curve::quadratic)
        path.quadraticTo (toPixel (points.p1), toPixel (points.p3));

    const auto live = livePoint (points, curveType, displayValue);
    drawCurvePoint (g, toPixel (points.p0), 2.5f, true);
    drawCurvePoint (g, toPixel (points.p3), 2.5f, true);
    drawCurvePoint (g, toPixel (live), 3.5f, true);
    g.strokePath (path, juce::PathStrokeType (1.0f));

    const auto start = toPixel (points.p0);
    const auto end = toPixel (points.p3);
    if (isMouseButtonDown (false))
    {
        g.setColour (Palette::inactiveText);
        for (const auto corner : {start, end})
        {
            g.drawLine (corner.x, corner.y, corner.x, plot.getBottom(), 1.0f);
            g.drawLine (corner.x, corner.y, plot.getRight(), corner.y, 1.0f);
        }
    }

    g.setColour (Palette::accent);
    g.drawLine (start.x, plot.getBottom(), end.x, plot.getBottom(), 1.0f);
    g.drawLine (plot.getRight(), start.y, plot.getRight(), end.y, 1.0f);

    g.setColour (track);
    drawCurvePoint (g, {plot.getRight(), toPixel (live).y}, 2.5f, true);
    const auto inRange = points.p0.x <= displayValue && displayValue <= points.p3.x;
    g.setColour (inRange ? track : Palette::inactiveText);
    drawCurvePoint (g, {plot.getX() + plot.getWidth() * displayValue, plot.getBottom()}, 2.5f, true);
}

juce::String BezierCurve::getTooltip()
{
    return curveTooltip (points, isMouseButtonDown (false));
}
