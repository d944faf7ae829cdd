#pragma once

#include "core/BezierPoints.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <optional>

// The response curve's editing rules over its four points, and the movement editor's values that
// come from the curve. The maths of the curve itself is the core's (BezierPoints.h).

// The curve's points in normalised coordinates: x the input, y the output, y growing upwards.
struct CurvePoints
{
    using Point = BezierPoints::Point;

    Point p0{0.0f, 0.0f};
    Point p1{0.5f, 0.5f};
    Point p2{0.5f, 0.5f};
    Point p3{1.0f, 1.0f};

    bool operator== (const CurvePoints&) const = default;
};

// The one place where the stored eight numbers become points and back.
CurvePoints toCurvePoints (const BezierPoints& points);
BezierPoints toBezierPoints (const CurvePoints& points);

// The mapping's "points" read (defaults when absent or empty) and its integer "curve_type" (0 when
// absent, which evaluates to output 0).
BezierPoints readCurvePoints (const juce::ValueTree& mapping);
std::uint8_t readCurveType (const juce::ValueTree& mapping);

// Every "points" write: the text curvePointsToString makes.
void writeCurvePoints (juce::ValueTree mapping, const CurvePoints& points, juce::UndoManager* undoManager);

namespace curve
{
constexpr float epsilon = 0.0001f;
constexpr std::uint8_t linear = 1;
constexpr std::uint8_t cubic = 2;
constexpr std::uint8_t quadratic = 3;
} // namespace curve

// The control points follow the type: linear on the chord's midpoint, quadratic p2 = p1, cubic
// point-symmetric about the chord's midpoint; other types unchanged.
void applyCurveTypeConstraints (CurvePoints& points, std::uint8_t curveType);

// The ends keep at least epsilon apart inside 0..1, the control points within the ends, and a flat
// curve is pushed apart into a rising one.
void constrainPoints (CurvePoints& points);

// The type's rule and the constraints, then both once more: the constraints may move the ends, and
// the rule then follows the final ends. Settled points settle to themselves, so points written as
// text and read back are the points that were written.
void settlePoints (CurvePoints& points, std::uint8_t curveType);

// Switching to cubic starts from an S-shape: p1 = (x0, 1), p2 = (x3, 0), then the type rule.
void setCurveTypeOnPoints (CurvePoints& points, std::uint8_t curveType);

enum class CurveHandle
{
    none,
    p0,
    p1,
    p2,
    p3
};

// A press at q grabs the nearest handle (linear: the ends; others: p0, p2, p3 and the mid handle,
// which drags p1), recomputes the grabbed control point's partner and constrains.
CurveHandle pressCurve (CurvePoints& points, std::uint8_t curveType, CurvePoints::Point q);

// One drag step of the grabbed handle to q, the type's rule, then the points settle.
void dragCurve (CurvePoints& points, std::uint8_t curveType, CurveHandle handle, CurvePoints::Point q);

// The point of the curve for a live input, as the payload road evaluates it.
CurvePoints::Point livePoint (const CurvePoints& points, std::uint8_t curveType, float input);

// A mouse position normalised over the whole bounds, limited to them.
CurvePoints::Point mouseToNormalised (juce::Point<int> position, juce::Rectangle<int> bounds);

// The curve's tooltip: the hint, or while pressed the movement range in degrees and the output range
// in MIDI steps.
juce::String curveTooltip (const CurvePoints& points, bool mouseDown);

// The direction button: the curve mirrored about its horizontal mid-line.
BezierPoints invertCurve (const BezierPoints& points);

// The display position (0..1) of a normalised input: the curve's output placed inside the movement
// range. Equal end heights give the start of the range.
float mapInputToDisplay (float input, const BezierPoints& points, std::uint8_t curveType);

// The input 0..1 whose curve output is the target, by bisection; always ends.
std::optional<float> solveCurveInput (float target, const BezierPoints& points, std::uint8_t curveType);

// The "center_value" angle (radians) for a middle-thumb position.
float centerValueFromSlider (float sliderValue, const BezierPoints& points, std::uint8_t curveType);

// The normalised input of a "center_value" angle, limited to 0..1.
float centreInput (double centerValue);

// The movement slider's tooltip for the last changed property while a thumb is held.
juce::String movementTooltip (const juce::ValueTree& mapping, const juce::String& lastChangedProperty,
                              bool mouseDown);

// The roll slider's angle of a pixel position on a half circle of radius r around cx: -pi/2 at the
// left end, 0 at the top, pi/2 at the right end; defined for any position.
float rollAngle (float position, float cx, float radius);
