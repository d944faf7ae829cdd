#include "tests/ui/mappings/MappingsTestSupport.h"

namespace
{
class ViewBaseTest : public MappingsTest
{
protected:
    juce::String visibleControls (FrameUnderTest& frame)
    {
        const std::pair<const char*, juce::Component*> controls[] = {
            {"kind", &frame.kindSelector},     {"yuvo", &frame.yuvoButton},
            {"name", &frame.nameLabel},        {"parameter", &frame.parameterBox},
            {"delete", &frame.deleteButton},   {"direction", &frame.directionButton},
            {"curve", &frame.curveViewButton}, {"mute", &frame.muteButton},
            {"solo", &frame.soloButton},       {"midi", &frame.midiSelection},
            {"key", &frame.keyCommand},        {"output", &frame.yuvofrontOutput},
        };
        juce::StringArray shown;
        for (const auto& [name, control] : controls)
            if (control->isVisible())
                shown.add (name);
        return shown.joinIntoString (" ");
    }
};
} // namespace

TEST_F (ViewBaseTest, EachParentShowsItsControls)
{
    const struct
    {
        const char* name;
        juce::ValueTree parent;
        const char* controls;
    } cases[] = {
        {"bank-preset", preset, "kind yuvo parameter delete direction curve mute solo midi key"},
        {"standalone", standalonePreset, "kind name delete direction curve mute solo midi key"},
        {"yuvofront", yuvofront, "kind name delete direction curve mute solo key output"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto mapping = addMapping (c.parent, Tilt);
        FrameUnderTest frame (mapping, undoManager, parameterNames (10));
        EXPECT_EQ (visibleControls (frame), c.controls);
        EXPECT_EQ (frame.nameLabel.getText(), "");
        EXPECT_EQ (frame.kindSelector.getBounds(), juce::Rectangle<int> (0, 0, 30, 260));
        EXPECT_EQ (frame.deleteButton.getBounds(), juce::Rectangle<int> (236, 6, 18, 18));
        EXPECT_EQ (frame.soloButton.getBounds(), juce::Rectangle<int> (230, 234, 22, 22));
        EXPECT_EQ (frame.directionButton.getTooltip(), "Movement direction");
        EXPECT_EQ (frame.deleteButton.getTooltip(), "Delete this function");
        EXPECT_EQ (frame.kindSelector.getTypeButton().getTooltip(),
                   "Click to change the type of this function");
        EXPECT_FALSE (undoManager.canUndo());
        writeTestArtefact (juce::String ("frame-") + c.name + ".png",
                           frame.createComponentSnapshot (frame.getLocalBounds()));
    }

    FrameUnderTest vibrato (addMapping (preset, Vibrato), undoManager);
    EXPECT_EQ (vibrato.directionButton.getTooltip(), "Vibrato direction");
    EXPECT_EQ (vibrato.nameLabel.getText(), "Vibrato");
    EXPECT_TRUE (vibrato.nameLabel.isEditableOnSingleClick());
    EXPECT_FALSE (vibrato.nameLabel.isEditableOnDoubleClick());
    EXPECT_FALSE (vibrato.parameterBox.isVisible());
    FrameUnderTest tap (addMapping (preset, Tap), undoManager);
    EXPECT_EQ (tap.directionButton.getNormalImage(), nullptr);
    EXPECT_EQ (tap.curveViewButton.getNormalImage(), nullptr);
}

TEST_F (ViewBaseTest, ParameterBoxShowsSelectsAndReleases)
{
    auto other = addMapping (preset, Pan, {{IDs::parameter_id, 5}, {IDs::parameter_name, "Parameter 5"}});
    auto mapping = addMapping (preset, Tilt, {{IDs::parameter_id, 3}, {IDs::parameter_name, "Parameter 3"}});
    FrameUnderTest frame (mapping, undoManager, parameterNames (10));
    auto& box = frame.parameterBox;

    EXPECT_EQ (box.getSelectedItemIndex(), 4);
    EXPECT_EQ (box.getText(), "Parameter 3");
    EXPECT_TRUE (box.isItemEnabled (1));
    EXPECT_EQ (box.getTextWhenNothingSelected(), "Select parameter");

    box.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_FALSE (mapping.hasProperty (IDs::parameter_id));
    EXPECT_FALSE (mapping.hasProperty (IDs::parameter_name));
    EXPECT_EQ (box.getSelectedId(), 0);
    EXPECT_FALSE (box.isItemEnabled (1));

    undoManager.beginNewTransaction();
    box.setSelectedId (7, juce::sendNotificationSync);
    EXPECT_EQ ((int) mapping[IDs::parameter_id], 5);
    EXPECT_EQ (mapping[IDs::parameter_name].toString(), "Parameter 5");
    EXPECT_FALSE (other.hasProperty (IDs::parameter_id));
    EXPECT_FALSE (other.hasProperty (IDs::parameter_name));
    EXPECT_TRUE (box.isItemEnabled (1));

    // The release rides along without a step of its own.
    ASSERT_TRUE (undoManager.undo());
    EXPECT_FALSE (mapping.hasProperty (IDs::parameter_id));
    EXPECT_FALSE (other.hasProperty (IDs::parameter_id));
    EXPECT_EQ (box.getSelectedId(), 0);
    ASSERT_TRUE (undoManager.undo());
    EXPECT_EQ ((int) mapping[IDs::parameter_id], 3);
    EXPECT_EQ (box.getSelectedItemIndex(), 4);

    // The tree decides for the box, even for an index the list does not have.
    mapping.setProperty (IDs::parameter_id, 42, nullptr);
    EXPECT_EQ (box.getSelectedId(), 0);

    FrameUnderTest empty (addMapping (preset, Roll), undoManager, juce::StringArray());
    EXPECT_EQ (empty.parameterBox.getNumItems(), 0);
    EXPECT_EQ (empty.parameterBox.getTextWhenNoChoicesAvailable(), "No parameters available");
}

TEST_F (ViewBaseTest, UndoableWritesAndTheOthers)
{
    struct Case
    {
        const char* name;
        juce::ValueTree parent;
        int kind;
        juce::NamedValueSet properties;
        std::optional<juce::StringArray> names;
        std::function<void (FrameUnderTest&)> act;
        std::function<juce::String (const juce::ValueTree&)> read;
        bool undoable;
    };

    const auto property = [] (const juce::Identifier& id)
    { return [id] (const juce::ValueTree& m) { return m.hasProperty (id) ? m[id].toString() : "<none>"; }; };

    const Case cases[] = {
        {"type",
         preset,
         Tilt,
         {},
         {},
         [] (auto& f) { f.kindSelector.getAlternatives()[0]->triggerClick(); },
         property (IDs::type),
         true},
        {"delete",
         preset,
         Tap,
         {},
         {},
         [] (auto& f) { f.deleteButton.triggerClick(); },
         [] (const juce::ValueTree& m) { return juce::String (m.getParent().indexOf (m)); },
         true},
        {"parameter",
         preset,
         Tap,
         {},
         parameterNames (4),
         [] (auto& f) { f.parameterBox.setSelectedId (3, juce::sendNotificationSync); },
         property (IDs::parameter_id),
         true},
        {"name",
         preset,
         Click,
         {{IDs::custom_mapping_name, "Old"}},
         {},
         [] (auto& f) { f.nameLabel.setText ("Lead", juce::sendNotificationSync); },
         property (IDs::custom_mapping_name),
         true},
        {"name removed with a list",
         preset,
         Click,
         {{IDs::custom_mapping_name, "Old"}},
         parameterNames (2),
         [] (auto&) {},
         property (IDs::custom_mapping_name),
         true},
        {"curve view",
         preset,
         Roll,
         {},
         {},
         [] (auto& f) { f.curveViewButton.triggerClick(); },
         property (IDs::curve_view_visible),
         true},
        {"output",
         yuvofront,
         Vibrato,
         {},
         {},
         [] (auto& f) { f.yuvofrontOutput.handleMenuResult (18); },
         property (IDs::yuvofront_output_id),
         true},
        {"output none",
         yuvofront,
         Vibrato,
         {{IDs::yuvofront_output_id, 18}},
         {},
         [] (auto& f) { f.yuvofrontOutput.handleMenuResult (1); },
         property (IDs::yuvofront_output_id),
         true},
        {"controller",
         preset,
         Tilt,
         {{IDs::yuvo_id, 0}},
         {},
         [] (auto& f) { f.yuvoButton.triggerClick(); },
         property (IDs::yuvo_id),
         false},
        {"mute",
         preset,
         Tilt,
         {},
         {},
         [] (auto& f) { f.muteButton.triggerClick(); },
         property (IDs::mute),
         false},
        {"solo",
         preset,
         Tilt,
         {},
         {},
         [] (auto& f) { f.soloButton.triggerClick(); },
         property (IDs::solo),
         false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        undoManager.clearUndoHistory();
        auto mapping = addMapping (c.parent, c.kind, c.properties);
        const auto before = c.read (mapping);
        {
            FrameUnderTest frame (mapping, undoManager, c.names);
            c.act (frame);
            pump();
        }
        const auto after = c.read (mapping);
        EXPECT_NE (after, before);
        EXPECT_EQ (undoManager.canUndo(), c.undoable);
        if (!c.undoable)
            continue;

        ASSERT_TRUE (undoManager.undo());
        EXPECT_EQ (c.read (mapping), before);
        ASSERT_TRUE (undoManager.redo());
        EXPECT_EQ (c.read (mapping), after);
        EXPECT_FALSE (undoManager.undo() && undoManager.undo()) << "more than one step";
    }
}

TEST_F (ViewBaseTest, ControllerButtonAlternatesItsLetter)
{
    auto mapping = addMapping (preset, Tilt);
    FrameUnderTest frame (mapping, undoManager);
    EXPECT_EQ ((int) mapping[IDs::yuvo_id], 0);
    EXPECT_EQ (dominantColour (frame.yuvoButton.getNormalImage()), Palette::accent);

    frame.yuvoButton.triggerClick();
    pump();
    EXPECT_EQ ((int) mapping[IDs::yuvo_id], 1);
    EXPECT_EQ (dominantColour (frame.yuvoButton.getNormalImage()), Palette::text);
    writeTestArtefact ("frame-controller-b.png", frame.yuvoButton.createComponentSnapshot ({30, 30}));

    frame.yuvoButton.triggerClick();
    pump();
    EXPECT_EQ ((int) mapping[IDs::yuvo_id], 0);
    EXPECT_EQ (dominantColour (frame.yuvoButton.getNormalImage()), Palette::accent);

    // A slot from a file outside A and B shows no letter; a click brings back the first.
    auto stray = addMapping (preset, Pan, {{IDs::yuvo_id, 5}});
    FrameUnderTest strayFrame (stray, undoManager);
    EXPECT_FALSE (showsIcon (strayFrame.yuvoButton.getNormalImage()));
    strayFrame.yuvoButton.triggerClick();
    pump();
    EXPECT_EQ ((int) stray[IDs::yuvo_id], 0);
    EXPECT_TRUE (showsIcon (strayFrame.yuvoButton.getNormalImage()));
}

TEST_F (ViewBaseTest, KindListHidesTheControllerButtonUntilAnyMouseDown)
{
    FrameUnderTest bank (addMapping (preset, Tilt), undoManager);
    FrameUnderTest standalone (addMapping (standalonePreset, Tilt), undoManager);
    EXPECT_FALSE (standalone.yuvoButton.isVisible());

    bank.kindSelector.getTypeButton().triggerClick();
    pump();
    EXPECT_FALSE (bank.yuvoButton.isVisible());

    juce::Component elsewhere;
    for (auto* frame : {&bank, &standalone})
        frame->kindSelector.mouseDown (makeClick (elsewhere));
    EXPECT_TRUE (bank.yuvoButton.isVisible());
    EXPECT_TRUE (standalone.yuvoButton.isVisible());
    EXPECT_EQ (standalone.yuvoButton.getNormalImage(), nullptr);

    // A controller put into a slot gives the standalone mapping its controller's letter.
    devices.removeChild (1, nullptr);
    devices.addChild (juce::ValueTree (IDs::YUVO), 1, nullptr);
    EXPECT_NE (standalone.yuvoButton.getNormalImage(), nullptr);
    standalone.yuvoButton.triggerClick();
    pump();
    EXPECT_EQ ((int) standalone.getMapping()[IDs::yuvo_id], 1);
}

TEST_F (ViewBaseTest, SoloWithoutCtrlClearsTheOthers)
{
    for (const auto ctrl : {false, true})
    {
        SCOPED_TRACE (ctrl ? "ctrl" : "plain");
        auto soloed = addMapping (preset, Tilt, {{IDs::solo, true}});
        auto mapping = addMapping (preset, Pan);
        FrameUnderTest soloedFrame (soloed, undoManager);
        FrameUnderTest frame (mapping, undoManager);
        EXPECT_TRUE (soloedFrame.soloButton.getToggleState());
        EXPECT_TRUE (isMappingDimmed (mapping));

        juce::ModifierKeys::currentModifiers =
            ctrl ? juce::ModifierKeys (juce::ModifierKeys::ctrlModifier) : juce::ModifierKeys();
        frame.soloButton.triggerClick();
        pump();
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();

        EXPECT_TRUE ((bool) mapping[IDs::solo]);
        EXPECT_EQ (soloed.hasProperty (IDs::solo), ctrl);
        EXPECT_EQ (soloedFrame.soloButton.getToggleState(), ctrl);
        EXPECT_FALSE (isMappingDimmed (mapping));

        preset.removeChild (soloed, nullptr);
        preset.removeChild (mapping, nullptr);
    }
}

TEST_F (ViewBaseTest, StoredCurveViewAndDirectionAtConstruction)
{
    auto mapping =
        addMapping (preset, Tilt, {{IDs::curve_view_visible, true}, {IDs::points, "0|1|0|0|0|0|1|0"}});
    FrameUnderTest frame (mapping, undoManager);
    EXPECT_TRUE (frame.curveViewButton.getToggleState());
    EXPECT_TRUE ((bool) mapping[IDs::curve_view_visible]);
    EXPECT_FALSE (undoManager.canUndo());

    const auto rotation = frame.directionButton.getTransform();
    const auto centre = frame.directionButton.getBounds().getCentre().toFloat();
    EXPECT_NEAR (rotation.mat00, -1.0f, 1e-5f);
    EXPECT_NEAR (rotation.mat02, 2.0f * centre.x, 1e-3f);
}

TEST_F (ViewBaseTest, NoWriteThroughTheUndoManagerWhileItUndoes)
{
    // A grid builds editors as mappings arrive, also inside an undo.
    struct Grid : juce::ValueTree::Listener
    {
        void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree& child) override
        {
            editors.push_back (std::make_unique<FrameUnderTest> (child, *undo, names));
        }
        juce::UndoManager* undo = nullptr;
        std::optional<juce::StringArray> names;
        std::vector<std::unique_ptr<FrameUnderTest>> editors;
    } grid;
    grid.undo = &undoManager;
    grid.names = parameterNames (3);

    auto mapping =
        addMapping (preset, Tilt, {{IDs::custom_mapping_name, "Lead"}, {IDs::curve_view_visible, true}});
    preset.removeChild (mapping, &undoManager);
    preset.addListener (&grid);

    StderrCapture errors;
    ASSERT_TRUE (undoManager.undo());
    ASSERT_EQ (grid.editors.size(), 1u);
    EXPECT_EQ (errors.finish(), "");
    EXPECT_EQ (mapping.getParent(), preset);
    preset.removeListener (&grid);
}
