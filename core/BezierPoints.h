#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>

// A response curve's four control points x0, y0, x1, y1, x2, y2, x3, y3. The defaults are the
// straight line y = x.
struct BezierPoints
{
    using Point = juce::Point<float>;

    std::array<float, 8> values{0.0f, 0.0f, 0.5f, 0.5f, 0.5f, 0.5f, 1.0f, 1.0f};

    BezierPoints() = default;

    // The "points" text: numbers joined by "|". An empty text gives the defaults; a missing, empty
    // or unreadable number reads 0, and numbers past the eighth are ignored.
    explicit BezierPoints (const juce::String& text);

    Point p0() const { return {values[0], values[1]}; }
    Point p1() const { return {values[2], values[3]}; }
    Point p2() const { return {values[4], values[5]}; }
    Point p3() const { return {values[6], values[7]}; }
};

// Each number with six significant digits, as "0.333333" or "5.96046e-08".
juce::String curvePointsToString (const BezierPoints& points);

BezierPoints::Point bezierLinear (float t, BezierPoints::Point p0, BezierPoints::Point p1);
BezierPoints::Point bezierQuadratic (float t, BezierPoints::Point p0, BezierPoints::Point p1,
                                     BezierPoints::Point p2);
BezierPoints::Point bezierCubic (float t, BezierPoints::Point p0, BezierPoints::Point p1,
                                 BezierPoints::Point p2, BezierPoints::Point p3);

// The curve's point for an input x, which is limited to [p0.x, p3.x] and taken as the curve's
// parameter across that range. Curve types 1 and 3 are the quadratic curve over p0, p1 and p3, 2 the
// cubic one; any other type gives (0, 0).
BezierPoints::Point mapThroughCurve (float x, const BezierPoints& points, std::uint8_t curveType);
