#include "ui/mappings/TapView.h"
#include "tests/ui/mappings/MappingsTestSupport.h"

namespace
{
class TapViewUnderTest : public TapView
{
public:
    TapViewUnderTest (juce::ValueTree mappingToEdit, juce::UndoManager& undo)
        : TapView (std::move (mappingToEdit), undo, {})
    {
        setSize (260, 260);
    }

    using ViewBase::midiSelection;
    using ViewBase::muteButton;
    using ViewBase::soloButton;
    using ViewBase::yuvofrontOutput;
};

// A drag of a quarter of the circle's 192 pixels upwards: p from 0.6 to 0.85, sensitivity 0.8125.
void dragUpAQuarter (TapCircle& circle)
{
    dragVertically (circle, -48.0f);
}
} // namespace

class TapViewTest : public MappingsTest
{
protected:
    TapViewTest()
    {
        preset.setProperty (IDs::id, "p1", nullptr);
        preset.getParent().setProperty (IDs::selected_id, "p1", nullptr);
    }
};

TEST_F (TapViewTest, PositionAndSensitivityConvert)
{
    EXPECT_FLOAT_EQ (tapPosition (0.5f), 0.6f);
    EXPECT_FLOAT_EQ (tapPosition (0.0f), 0.2f);
    EXPECT_FLOAT_EQ (tapSensitivity (1.0f), 1.0f);
    EXPECT_FLOAT_EQ (tapSensitivity (0.2f), 0.0f);
    EXPECT_NEAR (tapSensitivity (0.8f), 0.75f, 1.0e-6f);
}

TEST_F (TapViewTest, EachParentWritesItsSettingsAndControllerNodes)
{
    const struct
    {
        const char* name;
        juce::ValueTree parent;
        bool settingsOnPreset;
        bool controllerFollows;
    } cases[] = {
        {"bank preset", preset, false, true},
        {"standalone", standalonePreset, true, false},
        {"yuvofront", yuvofront, false, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        yuvo.removeProperty (IDs::tap_sensitivity, nullptr);
        auto mapping = addMapping (c.parent, Tap);
        TapViewUnderTest view (mapping, undoManager);
        EXPECT_FLOAT_EQ (view.getCircle().getPosition(), 0.6f);
        EXPECT_EQ (view.getDeviceNode(), yuvo);

        dragUpAQuarter (view.getCircle());
        const auto settings = c.settingsOnPreset ? c.parent : mapping;
        EXPECT_NEAR ((float) settings[IDs::tap_sensitivity], 0.8125f, 1.0e-5f);
        EXPECT_EQ (yuvo.hasProperty (IDs::tap_sensitivity), c.controllerFollows);
        if (c.controllerFollows)
        {
            EXPECT_NEAR ((float) yuvo[IDs::tap_sensitivity], 0.8125f, 1.0e-5f);
        }
        if (c.settingsOnPreset)
        {
            EXPECT_FLOAT_EQ ((float) mapping[IDs::tap_sensitivity], 0.5f);
        }
    }
}

TEST_F (TapViewTest, MissingSensitivityComesFromTheControllerOrStays)
{
    yuvo.setProperty (IDs::tap_sensitivity, 0.3, nullptr);
    auto taken = addMapping (preset, Tap);
    taken.removeProperty (IDs::tap_sensitivity, nullptr);
    TapViewUnderTest view (taken, undoManager);
    EXPECT_FLOAT_EQ ((float) taken[IDs::tap_sensitivity], 0.3f);
    EXPECT_FLOAT_EQ (view.getCircle().getPosition(), 0.44f);
    EXPECT_TRUE (undoManager.canUndo());

    // To the empty slot B: its missing value reads 0.
    taken.setProperty (IDs::yuvo_id, 1, nullptr);
    EXPECT_FLOAT_EQ ((float) taken[IDs::tap_sensitivity], 0.0f);

    undoManager.clearUndoHistory();
    yuvo.removeProperty (IDs::tap_sensitivity, nullptr);
    auto untouched = addMapping (preset, Tap);
    untouched.removeProperty (IDs::tap_sensitivity, nullptr);
    TapViewUnderTest other (untouched, undoManager);
    EXPECT_FLOAT_EQ (other.getCircle().getPosition(), 0.6f);
    EXPECT_FALSE (untouched.hasProperty (IDs::tap_sensitivity));
    EXPECT_FALSE (undoManager.canUndo());
}

TEST_F (TapViewTest, SiblingsOnTheSameControllerOfTheSelectedPresetFollow)
{
    const struct
    {
        const char* name;
        juce::ValueTree parent;
        int otherSlot;
        bool selected;
        bool follows;
    } cases[] = {
        {"same controller", preset, 0, true, true},
        {"other controller", preset, 1, true, false},
        {"preset not selected", preset, 0, false, false},
        {"yuvofront", yuvofront, 0, true, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        preset.getParent().setProperty (IDs::selected_id, c.selected ? "p1" : "p2", nullptr);
        auto mapping = addMapping (c.parent, Tap, {{IDs::yuvo_id, 0}});
        auto other = addMapping (c.parent, Tap, {{IDs::yuvo_id, c.otherSlot}});
        TapViewUnderTest view (mapping, undoManager);

        other.setProperty (IDs::tap_sensitivity, 0.9, nullptr);
        EXPECT_FLOAT_EQ ((float) mapping[IDs::tap_sensitivity], c.follows ? 0.9f : 0.5f);
        EXPECT_FLOAT_EQ (view.getCircle().getPosition(), c.follows ? 0.92f : 0.6f);
        auto parent = c.parent;
        parent.removeChild (mapping, nullptr);
        parent.removeChild (other, nullptr);
    }
}

TEST_F (TapViewTest, FadeRunsDownAndStops)
{
    auto mapping = addMapping (preset, Tap);
    TapViewUnderTest view (mapping, undoManager);
    auto& circle = view.getCircle();

    const struct
    {
        const char* name;
        double strength;
        float lit;
    } cases[] = {
        {"full tap", 1.0, 1.0f},
        {"beyond full", 7.0, 1.0f},
        {"negative", -3.0, 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        mapping.setProperty (IDs::display_norm_t, c.strength, nullptr);
        pump();
        EXPECT_LE (circle.getLevel(), c.lit);
        EXPECT_TRUE (messageLoop::runUntil ([&] { return !view.isFading(); }));
        EXPECT_EQ (circle.getLevel(), 0.0f);
        mapping.removeProperty (IDs::display_norm_t, nullptr);
    }

    // A value the payload road could not make starts nothing, and a running fade still ends.
    mapping.setProperty (IDs::display_norm_t, std::numeric_limits<double>::quiet_NaN(), nullptr);
    pump();
    EXPECT_FALSE (view.isFading());
    mapping.setProperty (IDs::display_norm_t, 1.0, nullptr);
    ASSERT_TRUE (messageLoop::runUntil ([&] { return view.isFading(); }));
    mapping.setProperty (IDs::display_norm_t, std::numeric_limits<double>::infinity(), nullptr);
    mapping.setProperty (IDs::display_norm_t, std::numeric_limits<double>::quiet_NaN(), nullptr);
    EXPECT_TRUE (messageLoop::runUntil ([&] { return !view.isFading(); }));
    EXPECT_EQ (circle.getLevel(), 0.0f);
}

TEST_F (TapViewTest, StandaloneCircleRereadsAfterUndo)
{
    auto mapping = addMapping (standalonePreset, Tap);
    TapViewUnderTest view (mapping, undoManager);
    undoManager.beginNewTransaction();
    dragUpAQuarter (view.getCircle());
    EXPECT_NEAR ((float) standalonePreset[IDs::tap_sensitivity], 0.8125f, 1.0e-5f);

    EXPECT_TRUE (undoManager.undo());
    EXPECT_FALSE (standalonePreset.hasProperty (IDs::tap_sensitivity));
    EXPECT_FLOAT_EQ (view.getCircle().getPosition(), tapPosition (0.0f));
    EXPECT_TRUE (undoManager.redo());
    EXPECT_NEAR (view.getCircle().getPosition(), 0.85f, 1.0e-5f);
}

TEST_F (TapViewTest, YuvofrontRowHoldsBothOutputs)
{
    auto mapping = addMapping (yuvofront, Tap);
    TapViewUnderTest view (mapping, undoManager);
    auto& velocity = view.getVelocityOutput();
    EXPECT_TRUE (velocity.isVisible());
    EXPECT_EQ (velocity.getTooltip(),
               "Tap velocity - Choose which output the tap velocity should be routed to");
    EXPECT_EQ (velocity.getBounds(), juce::Rectangle<int> (230, 234, 22, 22));
    EXPECT_EQ (view.yuvofrontOutput.getBounds(), juce::Rectangle<int> (204, 234, 22, 22));
    EXPECT_FALSE (view.midiSelection.isVisible());

    velocity.handleMenuResult (17);
    EXPECT_EQ ((int) mapping[IDs::tap_velocity_output_id], 17);
    velocity.handleMenuResult (1);
    EXPECT_FALSE (mapping.hasProperty (IDs::tap_velocity_output_id));
    writeTestArtefact ("tap-yuvofront.png", view.createComponentSnapshot (view.getLocalBounds()));

    TapViewUnderTest bank (addMapping (preset, Tap), undoManager);
    EXPECT_FALSE (bank.getVelocityOutput().isVisible());
    EXPECT_EQ (bank.midiSelection.getBounds(), juce::Rectangle<int> (230, 234, 22, 22));
}

TEST_F (TapViewTest, SnapshotsDefaultLitAndDimmed)
{
    auto mapping = addMapping (preset, Tap);
    TapViewUnderTest view (mapping, undoManager);
    EXPECT_EQ (view.getCircle().getTooltip(),
               "Drag the white up or down to increase or decrease the tap sensitivity");
    writeTestArtefact ("tap-default.png", view.createComponentSnapshot (view.getLocalBounds()));

    view.getCircle().setLevel (1.0f);
    const auto lit = view.createComponentSnapshot (view.getLocalBounds());
    writeTestArtefact ("tap-lit.png", lit);
    EXPECT_GT (countPixelsNear (lit, Palette::accent), 500);

    mapping.setProperty (IDs::mute, true, nullptr);
    EXPECT_NEAR (view.getAlpha(), 0.5f, 0.01f);
    EXPECT_FALSE (view.getCircle().isEnabled());
    EXPECT_TRUE (view.muteButton.isEnabled());
    writeTestArtefact ("tap-dimmed.png", view.createComponentSnapshot (view.getLocalBounds()));
    dragUpAQuarter (view.getCircle());
    EXPECT_FLOAT_EQ ((float) mapping[IDs::tap_sensitivity], 0.5f);
}
