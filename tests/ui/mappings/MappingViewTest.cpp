#include "ui/mappings/MappingView.h"
#include "tests/ui/mappings/MappingsTestSupport.h"

#include <cmath>

namespace
{
class MappingViewUnderTest : public MappingView
{
public:
    MappingViewUnderTest (juce::ValueTree mappingToEdit, juce::UndoManager& undo,
                          const std::optional<juce::StringArray>& names = {})
        : MappingView (std::move (mappingToEdit), undo, names)
    {
        setSize (260, 260);
    }

    using ViewBase::curveViewButton;
    using ViewBase::directionButton;
    using ViewBase::kindSelector;
    using ViewBase::midiSelection;
    using ViewBase::muteButton;
    using ViewBase::soloButton;
    using ViewBase::yuvofrontOutput;
};

// The names of the mapping's properties in the order they change.
struct ChangeRecorder : juce::ValueTree::Listener
{
    explicit ChangeRecorder (juce::ValueTree tree)
        : node (std::move (tree))
    {
        node.addListener (this);
    }
    ~ChangeRecorder() override { node.removeListener (this); }

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property) override
    {
        changes.add (property.toString());
    }

    juce::ValueTree node;
    juce::StringArray changes;
};
} // namespace

using MappingViewTest = MappingsTest;

TEST_F (MappingViewTest, LayoutsFollowKindAndParent)
{
    const struct
    {
        const char* name;
        juce::ValueTree parent;
        int kind;
        juce::Rectangle<int> slider;
        juce::Rectangle<int> typeBox;
        int directionX;
        bool vertical;
    } cases[] = {
        {"tilt", preset, Tilt, {34, 34, 192, 192}, {36, 234, 88, 22}, 126, true},
        {"pan", preset, Pan, {34, 34, 192, 192}, {36, 234, 88, 22}, 126, false},
        {"roll", preset, Roll, {49, 49, 162, 162}, {36, 234, 88, 22}, 126, false},
        {"yuvofront tilt", yuvofront, Tilt, {34, 34, 192, 192}, {36, 234, 100, 22}, 178, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MappingViewUnderTest view (addMapping (c.parent, c.kind), undoManager);
        EXPECT_EQ (view.getCurve().getBounds(), juce::Rectangle<int> (34, 34, 192, 192));
        EXPECT_EQ (view.getMovementSlider().getBounds(), c.slider);
        EXPECT_EQ (view.getCurveTypeBox().getBounds(), c.typeBox);
        EXPECT_EQ (view.directionButton.getX(), c.directionX);
        EXPECT_EQ (view.getMovementSlider().getRangeSlider().isVertical(), c.vertical);
        EXPECT_TRUE (view.getMovementSlider().isVisible());
        EXPECT_FALSE (view.getCurve().isVisible());
        EXPECT_EQ (view.getCurveTypeBox().getTooltip(), "Choose the type of input/output mapping");
        EXPECT_EQ (view.getMovementSlider().getTooltip(),
                   "Move the white ticks to change the movement range");
    }
}

TEST_F (MappingViewTest, FacesDimmingAndSnapshots)
{
    auto mapping = addMapping (preset, Tilt, {{IDs::display_norm_t, 0.8}});
    {
        MappingViewUnderTest view (mapping, undoManager);
        writeTestArtefact ("movement-default.png", view.createComponentSnapshot (view.getLocalBounds()));

        mapping.setProperty (IDs::curve_view_visible, true, nullptr);
        EXPECT_TRUE (view.getCurve().isVisible());
        EXPECT_TRUE (view.getCurveTypeBox().isVisible());
        EXPECT_FALSE (view.getMovementSlider().isVisible());
        EXPECT_EQ (view.getCurveTypeBox().getText(), "Linear");
        writeTestArtefact ("movement-curve-linear.png", view.createComponentSnapshot (view.getLocalBounds()));

        mapping.setProperty (IDs::mute, true, nullptr);
        EXPECT_NEAR (view.getAlpha(), 0.5f, 0.01f);
        EXPECT_TRUE (view.muteButton.getToggleState());
        for (auto* control : std::initializer_list<juce::Component*>{
                 &view.kindSelector, &view.directionButton, &view.curveViewButton, &view.midiSelection,
                 &view.getMovementSlider(), &view.getCurve()})
            EXPECT_FALSE (control->isEnabled());
        for (auto* control : std::initializer_list<juce::Component*>{&view.getCurveTypeBox(),
                                                                     &view.muteButton, &view.soloButton})
            EXPECT_TRUE (control->isEnabled());
        writeTestArtefact ("movement-dimmed.png", view.createComponentSnapshot (view.getLocalBounds()));
    }

    mapping.setProperty (IDs::mute, false, nullptr);
    mapping.setProperty (IDs::curve_type, curve::cubic, nullptr);
    mapping.setProperty (IDs::points, pointsText ({0.5f, 0, 0.5f, 1, 1, 0, 1, 1}), nullptr);
    MappingViewUnderTest cubic (mapping, undoManager);
    EXPECT_EQ (cubic.getCurveTypeBox().getText(), "Cubic");
    writeTestArtefact ("movement-curve-cubic.png", cubic.createComponentSnapshot (cubic.getLocalBounds()));
}

TEST_F (MappingViewTest, RollArcsShowRangeTicksAndCentre)
{
    preset.setProperty (IDs::accumulative_movements, true, nullptr);
    auto mapping = addMapping (
        preset, Roll,
        {{IDs::points, pointsText ({0.2f, 0, 0.5f, 0.5f, 0.5f, 0.5f, 0.8f, 1})}, {IDs::center_value, 0.3}});
    MappingViewUnderTest view (mapping, undoManager);
    auto& slider = view.getMovementSlider();
    EXPECT_EQ (slider.getRangeSlider().getSliderStyle(), juce::Slider::ThreeValueHorizontal);

    // The centre thumb stands where the curve puts the centre's input.
    const auto input = centreInput (0.3);
    EXPECT_NEAR (slider.getRangeSlider().getValue(),
                 mapInputToDisplay (input, readCurvePoints (mapping), curve::linear), 0.001);

    const auto image = slider.createComponentSnapshot (slider.getLocalBounds());
    writeTestArtefact ("movement-roll-arcs.png", image);
    EXPECT_GT (countPixelsNear (image, juce::Colours::white), 10);
    EXPECT_GT (countPixelsNear (image, Palette::accent), 50);
    EXPECT_GT (countPixelsNear (image, Palette::text), 50);
}

TEST_F (MappingViewTest, RangeDragIsOneUndoStepOfPointsThenCentre)
{
    preset.setProperty (IDs::accumulative_movements, true, nullptr);
    auto mapping = addMapping (preset, Pan);
    const auto original = mapping[IDs::points].toString();
    MappingViewUnderTest view (mapping, undoManager);
    auto& range = view.getMovementSlider().getRangeSlider();

    undoManager.beginNewTransaction();
    range.setValue (0.8, juce::sendNotificationSync);
    const auto centreBefore = (double) mapping[IDs::center_value];

    ChangeRecorder recorder (mapping);
    undoManager.beginNewTransaction();
    range.setMinValue (0.3, juce::sendNotificationSync);
    EXPECT_EQ (mapping[IDs::points].toString(), pointsText ({0.3f, 0, 0.75f, 0.5f, 0.75f, 0.5f, 1, 1}));
    ASSERT_FALSE (recorder.changes.isEmpty());
    EXPECT_EQ (recorder.changes[0], "points");
    EXPECT_FLOAT_EQ ((float) mapping[IDs::center_value],
                     centerValueFromSlider (0.8f, readCurvePoints (mapping), curve::linear));

    EXPECT_TRUE (undoManager.undo());
    EXPECT_EQ (mapping[IDs::points].toString(), original);
    // The points' reaction recomputed the centre for the restored curve.
    EXPECT_FLOAT_EQ (
        (float) mapping[IDs::center_value],
        centerValueFromSlider ((float) range.getValue(), readCurvePoints (mapping), curve::linear));
    EXPECT_FLOAT_EQ ((float) mapping[IDs::center_value], (float) centreBefore);

    EXPECT_TRUE (undoManager.undo());
    EXPECT_EQ ((double) mapping[IDs::center_value], 0.0);
    EXPECT_FALSE (undoManager.canUndo());
    EXPECT_EQ (range.getMinValue(), 0.5);
}

TEST_F (MappingViewTest, TypeChoicesRewriteThePointsAndUndoShowsTheStoredCurve)
{
    auto mapping = addMapping (preset, Tilt, {{IDs::curve_view_visible, true}});
    const auto original = mapping[IDs::points].toString();
    MappingViewUnderTest view (mapping, undoManager);
    auto& box = view.getCurveTypeBox();

    const struct
    {
        int id;
        juce::String points;
    } steps[] = {
        {curve::cubic, pointsText ({0.5f, 0, 0.5f, 1, 1, 0, 1, 1})},
        {curve::quadratic, pointsText ({0.5f, 0, 0.5f, 1, 0.5f, 1, 1, 1})},
        {curve::linear, pointsText ({0.5f, 0, 0.75f, 0.5f, 0.75f, 0.5f, 1, 1})},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.id);
        undoManager.beginNewTransaction();
        box.setSelectedId (step.id, juce::sendNotificationSync);
        EXPECT_EQ ((int) mapping[IDs::curve_type], step.id);
        EXPECT_EQ (mapping[IDs::points].toString(), step.points);
    }

    StderrCapture stderrText;
    EXPECT_TRUE (undoManager.undo());
    EXPECT_TRUE (undoManager.undo());
    EXPECT_EQ ((int) mapping[IDs::curve_type], curve::cubic);
    EXPECT_EQ (mapping[IDs::points].toString(), steps[0].points);
    EXPECT_EQ (curvePointsToString (toBezierPoints (view.getCurve().getPoints())), steps[0].points);
    EXPECT_EQ (view.getCurve().getCurveType(), curve::cubic);
    EXPECT_EQ (box.getSelectedId(), curve::cubic);

    EXPECT_TRUE (undoManager.undo());
    EXPECT_EQ (mapping[IDs::points].toString(), original);
    EXPECT_TRUE (undoManager.redo());
    EXPECT_TRUE (undoManager.redo());
    EXPECT_EQ (mapping[IDs::points].toString(), steps[1].points);
    EXPECT_TRUE (undoManager.canRedo());
    EXPECT_EQ (stderrText.finish(), "");
}

TEST_F (MappingViewTest, MissingCurveTypeDrawsLinearAndEvaluatesAsNothing)
{
    auto mapping = addMapping (preset, Tilt, {{IDs::display_norm_t, 0.9}});
    mapping.removeProperty (IDs::curve_type, nullptr);
    MappingViewUnderTest view (mapping, undoManager);
    EXPECT_EQ (view.getCurveTypeBox().getSelectedId(), 0);
    EXPECT_EQ (view.getCurve().getCurveType(), curve::linear);
    // Output 0 of a curve rising from 0 at x0 = 0.5.
    EXPECT_FLOAT_EQ ((float) view.getMovementSlider().getDisplaySlider().getValue(), 0.5f);
}

TEST_F (MappingViewTest, DirectionMirrorsAndTwiceRestores)
{
    auto mapping = addMapping (preset, Pan);
    const auto original = mapping[IDs::points].toString();
    MappingViewUnderTest view (mapping, undoManager);
    const auto rising = view.directionButton.getTransform();

    view.directionButton.onClick();
    EXPECT_EQ (mapping[IDs::points].toString(), pointsText ({0.5f, 1, 0.75f, 0.5f, 0.75f, 0.5f, 1, 0}));
    EXPECT_NE (view.directionButton.getTransform(), rising);
    view.directionButton.onClick();
    EXPECT_EQ (mapping[IDs::points].toString(), original);

    // Both thumbs on one spot: the mirror still swaps the end heights.
    mapping.setProperty (IDs::points, pointsText ({0.4f, 0.2f, 0.4f, 0.5f, 0.4f, 0.5f, 0.4f, 0.8f}), nullptr);
    view.directionButton.onClick();
    EXPECT_EQ (mapping[IDs::points].toString(),
               pointsText ({0.4f, 0.8f, 0.4f, 0.5f, 0.4f, 0.5f, 0.4f, 0.2f}));
}

TEST_F (MappingViewTest, DegenerateCurvesGiveFiniteDisplayAndCentre)
{
    const struct
    {
        const char* name;
        juce::String points;
        float display;
    } cases[] = {
        {"x0 = x3", pointsText ({0.4f, 0.2f, 0.4f, 0.5f, 0.4f, 0.5f, 0.4f, 0.8f}), 0.4f},
        {"y0 = y3", pointsText ({0.3f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.7f, 0.5f}), 0.3f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const BezierPoints points (c.points);
        EXPECT_FLOAT_EQ (mapInputToDisplay (0.6f, points, curve::linear), c.display);
        EXPECT_TRUE (std::isfinite (centerValueFromSlider (0.5f, points, curve::linear)));

        auto mapping = addMapping (preset, Tilt, {{IDs::points, c.points}});
        MappingViewUnderTest view (mapping, undoManager);
        mapping.setProperty (IDs::display_norm_t, 0.6, nullptr);
        pump();
        EXPECT_FLOAT_EQ ((float) view.getMovementSlider().getDisplaySlider().getValue(), c.display);

        // A value the payload road could not make is not shown.
        mapping.setProperty (IDs::display_norm_t, std::numeric_limits<double>::quiet_NaN(), nullptr);
        pump();
        EXPECT_FLOAT_EQ ((float) view.getMovementSlider().getDisplaySlider().getValue(), c.display);
        EXPECT_FLOAT_EQ (view.getCurve().getDisplayValue(), 0.6f);
    }
}

TEST_F (MappingViewTest, CentreSearchEndsOnASteepNarrowCurve)
{
    BezierPoints steep;
    steep.values = {0.5f, 0.0f, 0.50005f, 0.5f, 0.50005f, 0.5f, 0.5001f, 1.0f};
    for (const auto target : {0.0f, 0.123456f, 0.3f, 0.777777f, 1.0f})
    {
        SCOPED_TRACE (target);
        const auto input = solveCurveInput (target, steep, curve::linear);
        ASSERT_TRUE (input.has_value());
        EXPECT_GE (*input, 0.0f);
        EXPECT_LE (*input, 1.0f);
    }

    EXPECT_FALSE (solveCurveInput (0.5f, steep, 0).has_value());
    EXPECT_EQ (solveCurveInput (0.0f, steep, 0), 0.5f);
    EXPECT_FLOAT_EQ (centerValueFromSlider (0.75f, BezierPoints(), curve::linear), 0.7853982f);
    EXPECT_FLOAT_EQ (centerValueFromSlider (0.50005f, steep, 0), -1.5707964f);
    EXPECT_FLOAT_EQ (centerValueFromSlider (0.5f, steep, 0), 0.0f);
}

TEST_F (MappingViewTest, CurveDragsRoundTripThroughThePointsText)
{
    auto mapping =
        addMapping (preset, Roll, {{IDs::curve_view_visible, true}, {IDs::curve_type, curve::cubic}});
    MappingViewUnderTest view (mapping, undoManager);
    auto& curve = view.getCurve();
    ChangeRecorder recorder (mapping);

    // The control pair from the middle, then the end dragged past the left edge.
    const struct
    {
        juce::Point<float> press;
        std::vector<juce::Point<float>> offsets;
    } presses[] = {
        {curve.getLocalBounds().getCentre().toFloat(), {{13.3f, -7.7f}, {41.1f, 33.3f}, {-300.0f, 0.0f}}},
        {{191.0f, 1.0f}, {{-100.0f, 50.0f}, {-300.0f, 0.0f}, {97.0f, 250.0f}}},
    };
    for (const auto& press : presses)
    {
        curve.mouseDown (mouseAt (curve, press.press));
        for (const auto& offset : press.offsets)
        {
            SCOPED_TRACE (offset.toString());
            recorder.changes.clear();
            curve.mouseDrag (mouseAt (curve, press.press + offset, press.press));

            const auto text = mapping[IDs::points].toString();
            EXPECT_EQ (recorder.changes[0], "points");
            EXPECT_EQ (recorder.changes.indexOf ("points", false, 1), -1);
            EXPECT_EQ (curvePointsToString (toBezierPoints (curve.getPoints())), text);
            const auto parsed = BezierPoints (text).values;
            const auto shown = toBezierPoints (curve.getPoints()).values;
            for (std::size_t i = 0; i < parsed.size(); ++i)
                EXPECT_NEAR (parsed[i], shown[i], 1.0e-6f);
        }
        curve.mouseUp (mouseAt (curve, press.press, press.press));
    }
}

TEST_F (MappingViewTest, SliderTooltipFollowsTheLastChange)
{
    auto mapping = addMapping (preset, Tilt,
                               {{IDs::points, pointsText ({0.25f, 0, 0.5f, 0.5f, 0.5f, 0.5f, 0.999f, 1})},
                                {IDs::center_value, 0.5}});
    EXPECT_EQ (movementTooltip (mapping, "points", false),
               "Move the white ticks to change the movement range");
    EXPECT_EQ (movementTooltip (mapping, "points", true), "Movement range: [-45, 89]");
    EXPECT_EQ (movementTooltip (mapping, "center_value", true), "Center value: 28.65");
    EXPECT_EQ (movementTooltip (mapping, "mute", true), "");
}

TEST_F (MappingViewTest, RollAngleStaysDefinedOffTheArc)
{
    EXPECT_FLOAT_EQ (rollAngle (0.0f, 50.0f, 50.0f), -juce::MathConstants<float>::halfPi);
    EXPECT_FLOAT_EQ (rollAngle (50.0f, 50.0f, 50.0f), 0.0f);
    EXPECT_FLOAT_EQ (rollAngle (-400.0f, 50.0f, 50.0f), -juce::MathConstants<float>::halfPi);
    EXPECT_FLOAT_EQ (rollAngle (400.0f, 50.0f, 50.0f), juce::MathConstants<float>::halfPi);
    EXPECT_FLOAT_EQ (rollAngle (3.0f, 5.0f, 0.0f), 0.0f);
}
