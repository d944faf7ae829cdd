#include "ui/mappings/CurveRules.h"

#include "core/IdentifiersModel.h"
#include "core/ModelViews.h"

#include <array>
#include <cmath>

namespace
{
using Point = CurvePoints::Point;

constexpr float pi = 3.1415927f;
constexpr float halfPi = 1.5707964f;

Point midpoint (Point a, Point b)
{
    return (a + b) * 0.5f;
}

Point midHandle (const CurvePoints& points)
{
    return points.p0 * 0.25f + points.p1 * 0.5f + points.p3 * 0.25f;
}

float curveOutput (float input, const BezierPoints& points, std::uint8_t curveType)
{
    return mapThroughCurve (input, points, curveType).y;
}
} // namespace

CurvePoints toCurvePoints (const BezierPoints& points)
{
    return {points.p0(), points.p1(), points.p2(), points.p3()};
}

BezierPoints toBezierPoints (const CurvePoints& points)
{
    BezierPoints result;
    result.values = {points.p0.x, points.p0.y, points.p1.x, points.p1.y,
                     points.p2.x, points.p2.y, points.p3.x, points.p3.y};
    return result;
}

BezierPoints readCurvePoints (const juce::ValueTree& mapping)
{
    return BezierPoints (mapping[IDs::points].toString());
}

std::uint8_t readCurveType (const juce::ValueTree& mapping)
{
    return model::Mapping (mapping).curveType();
}

void writeCurvePoints (juce::ValueTree mapping, const CurvePoints& points, juce::UndoManager* undoManager)
{
    mapping.setProperty (IDs::points, curvePointsToString (toBezierPoints (points)), undoManager);
}

void applyCurveTypeConstraints (CurvePoints& points, std::uint8_t curveType)
{
    switch (curveType)
    {
        case curve::linear:
            points.p1 = points.p2 = midpoint (points.p0, points.p3);
            break;
        case curve::quadratic:
            points.p2 = points.p1;
            break;
        case curve::cubic:
        {
            const auto centre = midpoint (points.p0, points.p3);
            const auto half = (points.p2 - points.p1) * 0.5f;
            points.p1 = centre - half;
            points.p2 = centre + half;
            break;
        }
        default:
            break;
    }
}

void constrainPoints (CurvePoints& points)
{
    using curve::epsilon;

    // Both limits at once keep the start inside 0..1 when the end reaches the left edge, so a second
    // run (as after the text is read back) changes nothing.
    points.p0.x = juce::jmax (0.0f, juce::jmin (points.p0.x, points.p3.x - epsilon));
    points.p3.x = points.p3.x > 1.0f ? 1.0f : juce::jmax (points.p3.x, points.p0.x + epsilon);

    for (auto* control : {&points.p1, &points.p2})
    {
        control->x = juce::jmax (points.p0.x, juce::jmin (control->x, points.p3.x));
        control->y = juce::jlimit (juce::jmin (points.p0.y, points.p3.y),
                                   juce::jmax (points.p0.y, points.p3.y), control->y);
    }

    if (points.p0.y == points.p3.y)
    {
        const auto height = points.p3.y;
        points.p3.y = juce::jlimit (0.0f, 1.0f, juce::jmin (height + epsilon, 1.0f));
        points.p0.y = juce::jlimit (0.0f, 1.0f, height - epsilon);
    }
}

void settlePoints (CurvePoints& points, std::uint8_t curveType)
{
    for (int pass = 0; pass < 2; ++pass)
    {
        applyCurveTypeConstraints (points, curveType);
        constrainPoints (points);
    }
}

void setCurveTypeOnPoints (CurvePoints& points, std::uint8_t curveType)
{
    if (curveType == curve::cubic)
    {
        points.p1 = {points.p0.x, 1.0f};
        points.p2 = {points.p3.x, 0.0f};
    }
    applyCurveTypeConstraints (points, curveType);
}

CurveHandle pressCurve (CurvePoints& points, std::uint8_t curveType, Point q)
{
    struct Candidate
    {
        CurveHandle handle;
        Point position;
    };

    std::array<Candidate, 4> candidates{{{CurveHandle::p0, points.p0},
                                         {CurveHandle::p3, points.p3},
                                         {CurveHandle::none, {}},
                                         {CurveHandle::none, {}}}};
    auto count = 2;
    if (curveType != curve::linear)
    {
        candidates = {{{CurveHandle::p0, points.p0},
                       {CurveHandle::p2, points.p2},
                       {CurveHandle::p3, points.p3},
                       {CurveHandle::p1, midHandle (points)}}};
        count = 4;
    }

    auto best = candidates[0];
    for (auto i = 1; i < count; ++i)
        if (candidates[(std::size_t) i].position.getDistanceFrom (q) < best.position.getDistanceFrom (q))
            best = candidates[(std::size_t) i];

    if (curveType != curve::linear)
    {
        if (best.handle == CurveHandle::p1)
            points.p2 = points.p0 + points.p3 - q;
        else if (best.handle == CurveHandle::p2)
            points.p1 = points.p0 + points.p3 - q;
    }

    constrainPoints (points);
    return best.handle;
}

void dragCurve (CurvePoints& points, std::uint8_t curveType, CurveHandle handle, Point q)
{
    Point* dragged = nullptr;
    switch (handle)
    {
        case CurveHandle::p0:
            dragged = &points.p0;
            break;
        case CurveHandle::p1:
            dragged = &points.p1;
            break;
        case CurveHandle::p2:
            dragged = &points.p2;
            break;
        case CurveHandle::p3:
            dragged = &points.p3;
            break;
        case CurveHandle::none:
            return;
    }

    *dragged = q;
    const auto endDragged = handle == CurveHandle::p0 || handle == CurveHandle::p3;

    switch (curveType)
    {
        case curve::linear:
            points.p1 = points.p2 = midpoint (points.p0, points.p3);
            break;
        case curve::cubic:
            if (handle == CurveHandle::p1)
                points.p2 = points.p0 + points.p3 - points.p1;
            else if (handle == CurveHandle::p2)
                points.p1 = points.p0 + points.p3 - points.p2;
            else if (endDragged)
                applyCurveTypeConstraints (points, curve::cubic);
            break;
        case curve::quadratic:
            if (handle == CurveHandle::p1)
                points.p2 = points.p1;
            else if (handle == CurveHandle::p2)
                points.p1 = points.p2;
            break;
        default:
            break;
    }

    settlePoints (points, curveType);
}

Point livePoint (const CurvePoints& points, std::uint8_t curveType, float input)
{
    return mapThroughCurve (input, toBezierPoints (points), curveType);
}

Point mouseToNormalised (juce::Point<int> position, juce::Rectangle<int> bounds)
{
    if (bounds.isEmpty())
        return {};

    const auto x = juce::jlimit (bounds.getX(), bounds.getRight(), position.x);
    const auto y = juce::jlimit (bounds.getY(), bounds.getBottom(), position.y);
    return {(float) (x - bounds.getX()) / (float) bounds.getWidth(),
            (float) (bounds.getBottom() - y) / (float) bounds.getHeight()};
}

juce::String curveTooltip (const CurvePoints& points, bool mouseDown)
{
    if (!mouseDown)
        return "Change input/output mapping by dragging the points";

    const auto degrees = [] (float x) { return juce::String ((int) (x * 180.0f - 90.0f)); };
    const auto steps = [] (float y) { return juce::String ((int) (y * 127.0f)); };
    return "Movement range: [" + degrees (points.p0.x) + ", " + degrees (points.p3.x) +
           "] - Output range: [" + steps (points.p0.y) + ", " + steps (points.p3.y) + "]";
}

BezierPoints invertCurve (const BezierPoints& points)
{
    const auto& v = points.values;
    const auto mid = (v[1] + v[7]) * 0.5f;

    BezierPoints inverted;
    inverted.values = {v[0], v[7], v[2], 2.0f * mid - v[3], v[4], 2.0f * mid - v[5], v[6], v[1]};
    return inverted;
}

float mapInputToDisplay (float input, const BezierPoints& points, std::uint8_t curveType)
{
    const auto y = curveOutput (input, points, curveType);
    const auto low = juce::jmin (points.p0().y, points.p3().y);
    const auto high = juce::jmax (points.p0().y, points.p3().y);

    // Equal end heights leave nothing to place the output in: the thumb stands at the range's start.
    if (low == high)
        return juce::jlimit (0.0f, 1.0f, points.p0().x);

    return juce::jmap (y, low, high, points.p0().x, points.p3().x);
}

std::optional<float> solveCurveInput (float target, const BezierPoints& points, std::uint8_t curveType)
{
    constexpr float tolerance = 0.0001f;
    // A float interval in 0..1 cannot be halved more often than this; a steep curve over a very
    // narrow range may never meet the tolerance, and the closest midpoint is the answer then.
    constexpr int maximumHalvings = 64;

    auto a = 0.0f;
    auto b = 1.0f;
    auto m = 0.5f;

    for (auto halving = 0; halving < maximumHalvings; ++halving)
    {
        const auto ya = curveOutput (a, points, curveType);
        const auto yb = curveOutput (b, points, curveType);
        if (target < juce::jmin (ya, yb) || target > juce::jmax (ya, yb))
            return {};

        m = a + (b - a) * 0.5f;
        const auto ym = curveOutput (m, points, curveType);
        if (std::abs (target - ym) <= tolerance)
            return m;

        if (m == a || m == b)
            break;

        const auto upper = yb > ya ? target >= ym : target <= ym;
        (upper ? a : b) = m;
    }

    return m;
}

float centerValueFromSlider (float sliderValue, const BezierPoints& points, std::uint8_t curveType)
{
    const auto x0 = points.p0().x;
    const auto x3 = points.p3().x;
    const auto low = juce::jmin (points.p0().y, points.p3().y);
    const auto high = juce::jmax (points.p0().y, points.p3().y);
    const auto target = x0 != x3 ? juce::jmap (sliderValue, x0, x3, low, high) : low;

    const auto input = solveCurveInput (target, points, curveType);
    if (!input.has_value() || *input <= 0.0f)
        return -halfPi;
    if (*input >= 1.0f)
        return halfPi;
    return *input * pi - halfPi;
}

float centreInput (double centerValue)
{
    if (!std::isfinite (centerValue))
        return 0.5f;
    if (centerValue <= -halfPi)
        return 0.0f;
    if (centerValue >= halfPi)
        return 1.0f;
    return (float) ((centerValue + halfPi) / pi);
}

juce::String movementTooltip (const juce::ValueTree& mapping, const juce::String& lastChangedProperty,
                              bool mouseDown)
{
    if (!mouseDown)
        return "Move the white ticks to change the movement range";

    if (lastChangedProperty == IDs::points.toString())
    {
        const auto points = readCurvePoints (mapping);
        const auto degrees = [] (float x) { return juce::String ((int) (x * 180.0f - 90.0f)); };
        return "Movement range: [" + degrees (points.p0().x) + ", " + degrees (points.p3().x) + "]";
    }

    if (lastChangedProperty == IDs::center_value.toString())
        return "Center value: " + juce::String (juce::jmap (model::Mapping (mapping).centerValue(),
                                                            (double) -halfPi, (double) halfPi, -90.0, 90.0),
                                                2);

    return {};
}

float rollAngle (float position, float cx, float radius)
{
    if (!(radius > 0.0f))
        return 0.0f;

    const auto cosine = juce::jlimit (-1.0, 1.0, (double) (cx - position) / (double) radius);
    return (float) (std::acos (cosine) - juce::MathConstants<double>::halfPi);
}
