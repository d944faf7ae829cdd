#pragma once

#include <juce_core/juce_core.h>

#include <array>

// A response curve's four control points x0, y0, x1, y1, x2, y2, x3, y3. The defaults are the
// straight line y = x.
struct BezierPoints
{
    std::array<float, 8> values{0.0f, 0.0f, 0.5f, 0.5f, 0.5f, 0.5f, 1.0f, 1.0f};

    BezierPoints() = default;

    // The "points" text: numbers joined by "|". An empty text gives the defaults; a missing, empty
    // or unreadable number reads 0, and numbers past the eighth are ignored.
    explicit BezierPoints (const juce::String& text);
};

juce::String curvePointsToString (const BezierPoints& points);
