#include "core/BezierPoints.h"

#include "core/NumberText.h"
#include "core/StringFormatter.h"

#include <fmt/format.h>

BezierPoints::BezierPoints (const juce::String& text)
{
    if (text.isEmpty())
        return;

    const auto parts = juce::StringArray::fromTokens (text, "|", "");

    for (std::size_t i = 0; i < values.size(); ++i)
    {
        const auto index = static_cast<int> (i);
        values[i] = index < parts.size() ? readFloat (parts[index]) : 0.0f;
    }
}

juce::String curvePointsToString (const BezierPoints& points)
{
    return fmt::format ("{:g}", fmt::join (points.values, "|"));
}

BezierPoints::Point bezierLinear (float t, BezierPoints::Point p0, BezierPoints::Point p1)
{
    return p0 * (1.0f - t) + p1 * t;
}

BezierPoints::Point bezierQuadratic (float t, BezierPoints::Point p0, BezierPoints::Point p1,
                                     BezierPoints::Point p2)
{
    return bezierLinear (t, bezierLinear (t, p0, p1), bezierLinear (t, p1, p2));
}

BezierPoints::Point bezierCubic (float t, BezierPoints::Point p0, BezierPoints::Point p1,
                                 BezierPoints::Point p2, BezierPoints::Point p3)
{
    return bezierLinear (t, bezierQuadratic (t, p0, p1, p2), bezierQuadratic (t, p1, p2, p3));
}

BezierPoints::Point mapThroughCurve (float x, const BezierPoints& points, std::uint8_t curveType)
{
    const auto first = points.p0();
    const auto last = points.p3();

    auto t = 0.0f;
    if (first.x != last.x)
    {
        const auto limited = x < first.x ? first.x : std::min (x, last.x);
        t = (limited - first.x) / (last.x - first.x);
    }

    switch (curveType)
    {
        case 1:
        case 3:
            return bezierQuadratic (t, first, points.p1(), last);
        case 2:
            return bezierCubic (t, first, points.p1(), points.p2(), last);
        default:
            return {};
    }
}
