#include "ui/mappings/VibratoView.h"
#include "tests/ui/mappings/MappingsTestSupport.h"

namespace
{
class VibratoViewUnderTest : public VibratoView
{
public:
    VibratoViewUnderTest (juce::ValueTree mappingToEdit, juce::UndoManager& undo)
        : VibratoView (std::move (mappingToEdit), undo, {})
    {
        setSize (260, 260);
    }

    using ViewBase::deleteButton;
    using ViewBase::directionButton;
    using ViewBase::kindSelector;
    using ViewBase::muteButton;
    using ViewBase::soloButton;
};

float halfLength (VibratoView& view)
{
    const auto& points = view.getCurve().getPoints();
    return (points[2].y - points[0].y) / 2.0f;
}
} // namespace

using VibratoViewTest = MappingsTest;

TEST_F (VibratoViewTest, SensitivityAndHalfLengthConvertBothWays)
{
    const std::pair<float, float> sensitivityToLength[] = {{-1.0f, 0.1f}, {0.0f, 0.1f}, {0.375f, 0.25f},
                                                           {0.75f, 0.4f}, {1.0f, 0.5f}, {2.0f, 0.5f}};
    for (const auto& [s, c] : sensitivityToLength)
        EXPECT_FLOAT_EQ (vibratoHalfLength (s), c) << s;

    const std::pair<float, float> lengthToSensitivity[] = {
        {0.05f, 0.0f}, {0.1f, 0.0f}, {0.25f, 0.375f}, {0.5f, 1.0f}, {0.7f, 1.0f}};
    for (const auto& [c, s] : lengthToSensitivity)
        EXPECT_NEAR (vibratoSensitivity (c), s, 1.0e-6f) << c;
}

TEST_F (VibratoViewTest, DragsDoubleClickAndDirectionWriteTheSensitivity)
{
    auto mapping = addMapping (preset, Vibrato);
    VibratoViewUnderTest view (mapping, undoManager);
    auto& curve = view.getCurve();
    EXPECT_EQ (curve.getBounds(), juce::Rectangle<int> (34, 34, 192, 192));
    EXPECT_FLOAT_EQ (curve.getPoints()[0].y, 0.1f);
    EXPECT_FLOAT_EQ (curve.getPoints()[2].y, 0.9f);
    EXPECT_EQ (curve.getTooltip(),
               "Drag the white up or down to increase or decrease the vibrato sensitivity");
    writeTestArtefact ("vibrato-default.png", view.createComponentSnapshot (view.getLocalBounds()));

    const struct
    {
        float dy;
        float sensitivity;
    } drags[] = {{48.0f, 0.4375f}, {1000.0f, 0.0f}, {-1000.0f, 1.0f}};
    for (const auto& drag : drags)
    {
        SCOPED_TRACE (drag.dy);
        undoManager.beginNewTransaction();
        dragVertically (curve, drag.dy);
        EXPECT_NEAR ((float) mapping[IDs::sensitivity], drag.sensitivity, 1.0e-5f);
    }

    curve.mouseDoubleClick (mouseAt (curve, {10.0f, 10.0f}));
    EXPECT_FLOAT_EQ ((float) mapping[IDs::sensitivity], 0.375f);

    undoManager.beginNewTransaction();
    view.directionButton.onClick();
    EXPECT_FLOAT_EQ ((float) mapping[IDs::sensitivity], -0.375f);
    EXPECT_FLOAT_EQ (halfLength (view), 0.25f);
    EXPECT_TRUE (undoManager.undo());
    EXPECT_FLOAT_EQ ((float) mapping[IDs::sensitivity], 0.375f);
}

TEST_F (VibratoViewTest, UndoAndRedoShowTheRestoredSensitivity)
{
    auto mapping = addMapping (preset, Vibrato);
    VibratoViewUnderTest view (mapping, undoManager);

    undoManager.beginNewTransaction();
    dragVertically (view.getCurve(), 48.0f);
    EXPECT_NEAR (halfLength (view), 0.275f, 1.0e-5f);
    EXPECT_TRUE (undoManager.undo());
    EXPECT_FLOAT_EQ (halfLength (view), 0.4f);

    undoManager.beginNewTransaction();
    view.directionButton.onClick();
    EXPECT_TRUE (undoManager.undo());
    EXPECT_TRUE (undoManager.redo());
    // The sign is the direction's: the string keeps the magnitude's length.
    EXPECT_FLOAT_EQ ((float) mapping[IDs::sensitivity], -0.75f);
    EXPECT_FLOAT_EQ (halfLength (view), 0.4f);
}

TEST_F (VibratoViewTest, LiveValueBendsTheStringAndNonFiniteIsIgnored)
{
    auto mapping = addMapping (preset, Vibrato);
    VibratoViewUnderTest view (mapping, undoManager);

    const std::pair<double, float> cases[] = {
        {0.5, 0.5f}, {0.0, 0.1f}, {1.0, 0.9f}, {std::numeric_limits<double>::quiet_NaN(), 0.9f}};
    for (const auto& [t, x] : cases)
    {
        mapping.setProperty (IDs::display_norm_t, t, nullptr);
        pump();
        EXPECT_FLOAT_EQ (view.getCurve().getPoints()[1].x, x) << t;
    }
}

TEST_F (VibratoViewTest, DimmedEditorIgnoresTheMouse)
{
    auto mapping = addMapping (preset, Vibrato, {{IDs::mute, true}});
    VibratoViewUnderTest view (mapping, undoManager);
    EXPECT_NEAR (view.getAlpha(), 0.5f, 0.01f);
    EXPECT_FALSE (view.directionButton.isEnabled());
    EXPECT_FALSE (view.kindSelector.isEnabled());
    EXPECT_TRUE (view.muteButton.isEnabled());
    EXPECT_TRUE (view.soloButton.isEnabled());
    EXPECT_TRUE (view.deleteButton.isEnabled());

    dragVertically (view.getCurve(), 100.0f);
    view.getCurve().mouseDoubleClick (mouseAt (view.getCurve(), {10.0f, 10.0f}));
    EXPECT_FLOAT_EQ ((float) mapping[IDs::sensitivity], 0.75f);
    writeTestArtefact ("vibrato-dimmed.png", view.createComponentSnapshot (view.getLocalBounds()));

    mapping.setProperty (IDs::mute, false, nullptr);
    EXPECT_EQ (view.getAlpha(), 1.0f);
    EXPECT_TRUE (view.getCurve().isEnabled());
}
