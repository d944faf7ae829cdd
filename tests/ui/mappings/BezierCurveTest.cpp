#include "ui/mappings/BezierCurve.h"
#include "tests/ui/mappings/MappingsTestSupport.h"
#include "ui/mappings/CurvePainting.h"

#include <cmath>

namespace
{
using Point = CurvePoints::Point;
constexpr float eps = curve::epsilon;

// The curve on 200 x 200 pixels: a normalised point lies at (200 x, 200 - 200 y).
juce::Point<float> pixel (Point normalised)
{
    return {200.0f * normalised.x, 200.0f - 200.0f * normalised.y};
}

void expectPoints (const CurvePoints& actual, const CurvePoints& expected)
{
    const std::pair<Point, Point> pairs[] = {{actual.p0, expected.p0},
                                             {actual.p1, expected.p1},
                                             {actual.p2, expected.p2},
                                             {actual.p3, expected.p3}};
    for (const auto& [a, e] : pairs)
    {
        EXPECT_NEAR (a.x, e.x, 1.0e-5f);
        EXPECT_NEAR (a.y, e.y, 1.0e-5f);
    }
}

BezierPoints pointsOf (std::initializer_list<float> values)
{
    BezierPoints points;
    std::copy (values.begin(), values.end(), points.values.begin());
    return points;
}
} // namespace

using BezierCurveTest = MappingsTest;

TEST_F (BezierCurveTest, PressAndDragsMoveTheGrabbedHandleByTheTypesRule)
{
    const struct
    {
        const char* name;
        std::uint8_t type;
        BezierPoints start;
        Point press;
        std::vector<Point> drags;
        CurvePoints expected;
    } cases[] = {
        {"linear end and chord midpoint",
         curve::linear,
         {},
         {0.1f, 0.2f},
         {{0.2f, 0.3f}},
         {{0.2f, 0.3f}, {0.6f, 0.65f}, {0.6f, 0.65f}, {1.0f, 1.0f}}},
        {"linear press mid-line takes the nearer end",
         curve::linear,
         {},
         {0.55f, 0.5f},
         {{0.8f, 0.9f}},
         {{0.0f, 0.0f}, {0.4f, 0.45f}, {0.4f, 0.45f}, {0.8f, 0.9f}}},
        {"quadratic control pair follows",
         curve::quadratic,
         {},
         {0.5f, 0.4f},
         {{0.3f, 0.8f}},
         {{0.0f, 0.0f}, {0.3f, 0.8f}, {0.3f, 0.8f}, {1.0f, 1.0f}}},
        {"cubic end keeps the offset",
         curve::cubic,
         pointsOf ({0, 0, 0, 1, 1, 0, 1, 1}),
         {0.05f, 0.05f},
         {{0.2f, 0.0f}},
         {{0.2f, 0.0f}, {0.2f, 1.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}}},
        {"cubic mid handle drags p1",
         curve::cubic,
         pointsOf ({0, 0, 0, 1, 1, 0, 1, 1}),
         {0.25f, 0.7f},
         {{0.3f, 0.9f}},
         {{0.0f, 0.0f}, {0.3f, 0.9f}, {0.7f, 0.1f}, {1.0f, 1.0f}}},
        {"end cannot pass the start",
         curve::linear,
         {},
         {0.9f, 0.9f},
         {{0.5f, 0.5f}, {0.0f, 0.5f}},
         {{0.0f, 0.0f}, {eps / 2, 0.25f}, {eps / 2, 0.25f}, {eps, 0.5f}}},
        {"start stops epsilon before the end",
         curve::linear,
         {},
         {0.0f, 0.0f},
         {{1.0f, 0.2f}},
         {{1.0f - eps, 0.2f}, {1.0f - eps / 2, 0.6f}, {1.0f - eps / 2, 0.6f}, {1.0f, 1.0f}}},
        {"flat at the bottom rises by epsilon",
         curve::linear,
         {},
         {1.0f, 1.0f},
         {{1.0f, 0.0f}},
         {{0.0f, 0.0f}, {0.5f, eps / 2}, {0.5f, eps / 2}, {1.0f, eps}}},
        {"flat at the top",
         curve::linear,
         {},
         {0.0f, 0.0f},
         {{0.0f, 1.0f}},
         {{0.0f, 1.0f - eps}, {0.5f, 1.0f - eps / 2}, {0.5f, 1.0f - eps / 2}, {1.0f, 1.0f}}},
        {"flat in the middle",
         curve::linear,
         pointsOf ({0, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 1, 1}),
         {1.0f, 1.0f},
         {{1.0f, 0.5f}},
         {{0.0f, 0.5f - eps}, {0.5f, 0.5f}, {0.5f, 0.5f}, {1.0f, 0.5f + eps}}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        BezierCurve curve (c.type);
        curve.setSize (200, 200);
        curve.setPoints (c.start);

        int changes = 0;
        curve.onPointsChanged = [&changes] { ++changes; };
        curve.mouseDown (mouseAt (curve, pixel (c.press)));
        EXPECT_EQ (changes, 0);
        for (const auto& drag : c.drags)
            curve.mouseDrag (mouseAt (curve, pixel (drag), pixel (c.press)));
        curve.mouseUp (mouseAt (curve, pixel (c.drags.back()), pixel (c.press)));

        EXPECT_EQ (changes, (int) c.drags.size());
        expectPoints (curve.getPoints(), c.expected);
    }
}

TEST_F (BezierCurveTest, DoubleClickRestoresTheDiagonalAndDisabledIsInert)
{
    BezierCurve curve (curve::cubic);
    curve.setSize (200, 200);
    curve.setPoints (pointsOf ({0.2f, 0.1f, 0.2f, 1, 0.9f, 0, 0.9f, 0.8f}));
    const auto stored = curve.getPoints();

    int changes = 0, ends = 0;
    curve.onPointsChanged = [&changes] { ++changes; };
    curve.onDragEnd = [&ends] { ++ends; };

    curve.setEnabled (false);
    curve.mouseDown (mouseAt (curve, pixel ({0.2f, 0.1f})));
    curve.mouseDrag (mouseAt (curve, pixel ({0.5f, 0.5f}), pixel ({0.2f, 0.1f})));
    curve.mouseUp (mouseAt (curve, pixel ({0.5f, 0.5f})));
    curve.mouseDoubleClick (mouseAt (curve, pixel ({0.5f, 0.5f})));
    EXPECT_EQ (curve.getPoints(), stored);
    EXPECT_EQ (changes + ends, 0);

    curve.setEnabled (true);
    curve.mouseDoubleClick (mouseAt (curve, pixel ({0.5f, 0.5f})));
    EXPECT_EQ (curve.getPoints(), CurvePoints{});
    EXPECT_EQ (changes, 1);
    EXPECT_EQ (ends, 1);
}

TEST_F (BezierCurveTest, TooltipsTellTheRangesInDegreesAndSteps)
{
    EXPECT_EQ (curveTooltip ({}, false), "Change input/output mapping by dragging the points");
    EXPECT_EQ (curveTooltip ({}, true), "Movement range: [-90, 90] - Output range: [0, 127]");
    EXPECT_EQ (curveTooltip ({{0.25f, 0.5f}, {}, {}, {0.999f, 0.1f}}, true),
               "Movement range: [-45, 89] - Output range: [63, 12]");

    BezierCurve curve (curve::linear);
    EXPECT_EQ (curve.getTooltip(), "Change input/output mapping by dragging the points");
}

TEST_F (BezierCurveTest, TypeChangesFollowTheirRules)
{
    BezierCurve curve (curve::linear);
    curve.setPoints (pointsOf ({0.2f, 0.2f, 0.3f, 0.9f, 0.3f, 0.9f, 0.8f, 0.6f}));
    expectPoints (curve.getPoints(), {{0.2f, 0.2f}, {0.5f, 0.4f}, {0.5f, 0.4f}, {0.8f, 0.6f}});

    curve.setCurveType (curve::cubic);
    expectPoints (curve.getPoints(), {{0.2f, 0.2f}, {0.2f, 0.9f}, {0.8f, -0.1f}, {0.8f, 0.6f}});

    curve.setCurveType (7);
    curve.setDisplayValue (0.5f);
    EXPECT_EQ (livePoint (curve.getPoints(), 7, 0.5f), Point());
}

TEST_F (BezierCurveTest, PaintingHelpersMapAndDrawTheGrid)
{
    const juce::Rectangle<float> area (10.0f, 20.0f, 100.0f, 50.0f);
    EXPECT_EQ (normalisedToPixel ({0.5f, 0.2f}, area), juce::Point<float> (60.0f, 60.0f));
    EXPECT_EQ (pixelToNormalised ({60.0f, 60.0f}, area), juce::Point<float> (0.5f, 0.2f));
    EXPECT_EQ (pixelToNormalised ({120.0f, 80.0f}, area), juce::Point<float> (1.1f, -0.2f));
    EXPECT_EQ (mouseToNormalised ({250, -5}, {0, 0, 200, 100}), Point (1.0f, 1.0f));

    // The grid's last line lies on the area's far edge: a column of the image is lit there.
    juce::Image image (juce::Image::ARGB, 40, 40, true);
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        drawCurveGrid (g, {0.0f, 0.0f, 30.0f, 30.0f}, 3);
    }
    EXPECT_GT (image.getPixelAt (30, 5).getAlpha(), 0);
    EXPECT_GT (image.getPixelAt (10, 5).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (5, 5).getAlpha(), 0);
}

TEST_F (BezierCurveTest, SnapshotsOfLinearAndCubicFaces)
{
    for (const auto type : {curve::linear, curve::cubic})
    {
        BezierCurve curve (type);
        curve.setSize (192, 192);
        curve.setPoints (pointsOf ({0.1f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.9f, 1.0f}));
        if (type == curve::cubic)
            curve.setCurveType (type);
        curve.setDisplayValue (0.3f);

        const auto image = curve.createComponentSnapshot (curve.getLocalBounds());
        writeTestArtefact (type == curve::linear ? "curve-linear.png" : "curve-cubic.png", image);
        EXPECT_GT (countPixelsNear (image, Palette::text), 100);
    }
}
