#include "ui/mappings/MappingList.h"
#include "tests/ui/mappings/MappingsTestSupport.h"
#include "ui/mappings/MappingView.h"
#include "ui/mappings/MappingViewEmpty.h"
#include "ui/mappings/TapView.h"
#include "ui/mappings/VibratoView.h"

#include <functional>

namespace
{
// The cells in grid order: each editor by its mapping's kind, "+" for the add-function cell.
juce::String cells (const MappingList& list)
{
    juce::StringArray names;
    for (auto* cell : list.getViews())
    {
        if (dynamic_cast<MappingViewEmpty*> (cell) != nullptr)
            names.add ("+");
        else if (auto* editor = dynamic_cast<ViewBase*> (cell))
            names.add (juce::String ((int) editor->getMapping()[IDs::type]));
    }
    return names.joinIntoString (" ");
}

juce::Button* findButtonWithTooltip (juce::Component& parent, const juce::String& tooltip)
{
    for (auto* child : parent.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child);
            button != nullptr && button->getTooltip() == tooltip)
            return button;
    return nullptr;
}
} // namespace

using MappingListTest = MappingsTest;

TEST_F (MappingListTest, SizesForTheVisibleArea)
{
    const struct
    {
        juce::Rectangle<int> area;
        int cells;
        juce::Point<int> size;
    } cases[] = {
        {{0, 0, 800, 600}, 5, {800, 810}},   {{0, 0, 540, 400}, 8, {540, 1080}},
        {{0, 0, 1200, 300}, 1, {1200, 540}}, {{0, 0, 265, 400}, 3, {265, 810}},
        {{0, 0, 0, 100}, 4, {0, 100}},
    };
    for (const auto& c : cases)
        EXPECT_EQ (mappingListSize (c.area, c.cells), c.size) << c.area.toString();

    MappingList list (preset, undoManager, {});
    list.visibleArea = {0, 0, 800, 300};
    list.updateSize (list.visibleArea);
    EXPECT_EQ (cells (list), "+");
    EXPECT_EQ (list.getHeight(), 540);
}

TEST_F (MappingListTest, AddFunctionCellFollowsTheLimits)
{
    for (int i = 0; i < 7; ++i)
        addMapping (preset, Tilt);
    MappingList list (preset, undoManager, {});
    EXPECT_EQ (cells (list), "16 16 16 16 16 16 16 +");

    auto eighth = addMapping (preset, Tap);
    EXPECT_EQ (cells (list), "16 16 16 16 16 16 16 20");
    preset.removeChild (eighth, nullptr);
    EXPECT_EQ (cells (list), "16 16 16 16 16 16 16 +");

    for (int i = 0; i < 6; ++i)
        addMapping (yuvofront, Pan);
    MappingList front (yuvofront, undoManager, {});
    EXPECT_EQ (cells (front), "17 17 17 17 17 17 +");
    addMapping (yuvofront, Roll);
    EXPECT_EQ (cells (front), "17 17 17 17 17 17 18");
    yuvofront.removeChild (yuvofront.getNumChildren() - 1, nullptr);
    EXPECT_EQ (cells (front), "17 17 17 17 17 17");
    yuvofront.removeChild (0, nullptr);
    EXPECT_EQ (cells (front), "17 17 17 17 17 +");
}

TEST_F (MappingListTest, UndoneDeletionComesBackFirst)
{
    auto first = addMapping (preset, Vibrato);
    addMapping (preset, Tilt);
    addMapping (preset, Click);
    MappingList list (preset, undoManager, {});

    undoManager.beginNewTransaction();
    preset.removeChild (first, &undoManager);
    EXPECT_EQ (cells (list), "16 21 +");
    EXPECT_TRUE (undoManager.undo());
    EXPECT_EQ (cells (list), "19 16 21 +");
    EXPECT_EQ (list.getViews()[0]->getComponentID(), first[IDs::id].toString());
}

// A mapping added among others, with a child before it that has no cell (a kind outside the grid's),
// takes its place among the cells.
TEST_F (MappingListTest, AMappingAddedAmongOthersTakesItsPlace)
{
    addMapping (preset, Tilt);
    addMapping (preset, 99);
    addMapping (preset, Tap);
    addMapping (preset, Click);
    MappingList list (preset, undoManager, {});
    EXPECT_EQ (cells (list), "16 20 21 +");

    // After the PLUGIN, the tilt and the mapping without a cell: second among the cells.
    auto vibrato = createDefaultMapping (Vibrato);
    preset.addChild (vibrato, 3, nullptr);
    EXPECT_EQ (cells (list), "16 19 20 21 +");
    EXPECT_EQ (list.getViews()[1]->getComponentID(), vibrato[IDs::id].toString());
}

TEST_F (MappingListTest, KindChangesKeepWhatTheNewKindCanUse)
{
    const auto curve = pointsText ({0.2f, 0.1f, 0.3f, 0.9f, 0.3f, 0.9f, 0.8f, 0.7f});
    auto tilt = addMapping (preset, Tilt,
                            {{IDs::points, curve},
                             {IDs::curve_type, 3},
                             {IDs::parameter_id, 4},
                             {IDs::parameter_name, "Parameter 4"},
                             {IDs::aux_midi, "b3 07 00"},
                             {IDs::mute, true},
                             {IDs::solo, true},
                             {IDs::yuvo_id, 1}});
    auto vibrato = addMapping (preset, Vibrato, {{IDs::points, curve}});
    auto tap = addMapping (preset, Tap);
    MappingList list (preset, undoManager, parameterNames (6));
    pump();

    const struct
    {
        const char* name;
        juce::ValueTree node;
        int kind;
        juce::String points;
    } cases[] = {
        {"tilt to pan", tilt, Pan, curve},
        {"vibrato to roll", vibrato, Roll, createDefaultMapping (Roll)[IDs::points].toString()},
        {"tap to tilt", tap, Tilt, ""},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto index = preset.indexOf (c.node);
        auto node = c.node;
        node.setProperty (IDs::type, c.kind, &undoManager);
        pump();

        auto fresh = preset.getChild (index);
        EXPECT_NE (fresh, c.node);
        EXPECT_FALSE (c.node.getParent().isValid());
        EXPECT_NE (fresh[IDs::id], c.node[IDs::id]);
        EXPECT_EQ ((int) fresh[IDs::type], c.kind);
        EXPECT_EQ (fresh[IDs::name].toString(), mappingTypeNames.at (c.kind));
        EXPECT_EQ (fresh[IDs::points].toString(), c.points);
        EXPECT_EQ (list.getViews()[index - 1]->getComponentID(), fresh[IDs::id].toString());
        EXPECT_NE (dynamic_cast<MappingView*> (list.getViews()[index - 1]), nullptr);
    }

    const auto pan = preset.getChild (1);
    for (const auto& property : {IDs::curve_type, IDs::parameter_id, IDs::parameter_name, IDs::aux_midi,
                                 IDs::mute, IDs::solo, IDs::yuvo_id})
        EXPECT_EQ (pan[property], tilt[property]) << property.toString();
    EXPECT_EQ (cells (list), "17 18 16 +");
}

TEST_F (MappingListTest, UndoAndRedoOfAKindChangeGiveBackTheVeryNodes)
{
    for (int i = 0; i < 7; ++i)
        addMapping (preset, Tilt);
    auto old = addMapping (preset, Vibrato, {{IDs::sensitivity, 0.2}});
    MappingList list (preset, undoManager, {});
    const auto index = preset.indexOf (old);

    StderrCapture stderrText;
    undoManager.beginNewTransaction();
    old.setProperty (IDs::type, Tap, &undoManager);
    pump();
    const auto fresh = preset.getChild (index);
    EXPECT_EQ ((int) fresh[IDs::type], Tap);
    EXPECT_EQ (cells (list), "16 16 16 16 16 16 16 20");

    EXPECT_TRUE (undoManager.undo());
    pump();
    EXPECT_EQ (preset.getChild (index), old);
    EXPECT_EQ ((int) old[IDs::type], Vibrato);
    EXPECT_EQ ((double) old[IDs::sensitivity], 0.2);
    EXPECT_EQ (preset.getNumChildren(), 9);
    EXPECT_EQ (cells (list), "16 16 16 16 16 16 16 19");
    EXPECT_NE (dynamic_cast<VibratoView*> (list.getViews()[7]), nullptr);
    EXPECT_TRUE (undoManager.canRedo());

    EXPECT_TRUE (undoManager.redo());
    pump();
    EXPECT_EQ (preset.getChild (index), fresh);
    EXPECT_EQ (preset.getNumChildren(), 9);
    EXPECT_EQ (cells (list), "16 16 16 16 16 16 16 20");
    EXPECT_EQ (stderrText.finish(), "");
}

TEST_F (MappingListTest, KindTaskOfANodeThatLeftDoesNothing)
{
    auto mapping = addMapping (preset, Tilt);
    auto other = addMapping (preset, Pan);
    MappingList list (preset, undoManager, {});

    mapping.setProperty (IDs::type, Roll, nullptr);
    preset.removeChild (mapping, nullptr);
    pump();
    EXPECT_EQ (preset.getNumChildren(), 2);
    EXPECT_TRUE (preset.getChild (0).hasType (IDs::PLUGIN));
    EXPECT_EQ (preset.getChild (1), other);
    EXPECT_EQ (cells (list), "17 +");
}

TEST_F (MappingListTest, EachOutputFeedsOneTarget)
{
    auto a = addMapping (yuvofront, Tilt, {{IDs::yuvofront_output_id, 17}});
    auto b = addMapping (yuvofront, Pan);
    auto c = addMapping (yuvofront, Tap, {{IDs::tap_velocity_output_id, 18}, {IDs::yuvofront_output_id, 19}});
    MappingList list (yuvofront, undoManager, {});

    b.setProperty (IDs::yuvofront_output_id, 17, &undoManager);
    EXPECT_FALSE (a.hasProperty (IDs::yuvofront_output_id));
    b.setProperty (IDs::yuvofront_output_id, 18, &undoManager);
    EXPECT_FALSE (c.hasProperty (IDs::tap_velocity_output_id));
    c.setProperty (IDs::tap_velocity_output_id, 19, &undoManager);
    EXPECT_FALSE (c.hasProperty (IDs::yuvofront_output_id));
    EXPECT_EQ ((int) c[IDs::tap_velocity_output_id], 19);
    EXPECT_EQ ((int) b[IDs::yuvofront_output_id], 18);
}

TEST_F (MappingListTest, SoloAndAccumulativeMovementsRebuild)
{
    auto first = addMapping (preset, Tilt);
    addMapping (preset, Vibrato);
    auto list = std::make_unique<MappingList> (preset, undoManager, std::nullopt);

    const auto* before = list->getViews()[0];
    first.setProperty (IDs::accumulative_movements, true, nullptr);
    EXPECT_EQ (list->getViews()[0], before);
    preset.setProperty (IDs::accumulative_movements, true, nullptr);
    EXPECT_NE (list->getViews()[0], before);

    first.setProperty (IDs::solo, true, nullptr);
    pump();
    EXPECT_EQ (list->getViews()[0]->getAlpha(), 1.0f);
    EXPECT_NEAR (list->getViews()[1]->getAlpha(), 0.5f, 0.01f);

    // A list replaced before its task runs is left alone.
    first.setProperty (IDs::solo, false, nullptr);
    list.reset();
    pump();
}

// Whatever changes which mapping is soloed (a click that takes the solo from the others, a soloed
// mapping deleted or brought back) leaves every editor dimmed as the solos now are, muted ones too.
TEST_F (MappingListTest, EditorsFollowEveryChangeOfTheSolos)
{
    auto a = addMapping (preset, Tilt);
    auto b = addMapping (preset, Tap);
    auto c = addMapping (preset, Click, {{IDs::mute, true}});
    MappingList list (preset, undoManager, std::nullopt);
    const auto dimmed = [&list]
    {
        juce::String marks;
        for (auto* cell : list.getViews())
            if (dynamic_cast<ViewBase*> (cell) != nullptr)
                marks << (cell->getAlpha() < 1.0f ? "d" : "-");
        return marks;
    };
    EXPECT_EQ (dimmed(), "--d");

    const struct
    {
        const char* what;
        std::function<void()> change;
        const char* dimmed;
    } steps[] = {
        {"solo a, then b and c too",
         [&]
         {
             applySoloClick (a, true, false);
             applySoloClick (b, true, true);
             applySoloClick (c, true, true);
         },
         "--d"},
        {"a click on a takes the solo from b and c", [&] { applySoloClick (a, true, false); }, "-dd"},
        {"a deleted",
         [&]
         {
             undoManager.beginNewTransaction();
             preset.removeChild (a, &undoManager);
         },
         "-d"},
        {"its deletion undone", [&] { undoManager.undo(); }, "-dd"},
        {"b soloed as well", [&] { applySoloClick (b, true, true); }, "--d"},
        {"c unmuted", [&] { c.setProperty (IDs::mute, false, nullptr); }, "--d"},
        {"the solos off",
         [&]
         {
             applySoloClick (a, false, false);
             applySoloClick (b, false, false);
         },
         "---"},
    };
    for (const auto& step : steps)
    {
        step.change();
        pump();
        EXPECT_EQ (dimmed(), step.dimmed) << step.what;
    }
}

// A preset of thousands of mappings (from a file; the grid offers eight) makes editors for the cells in
// sight, not for all, and for the others as they scroll into sight, each at its place.
TEST_F (MappingListTest, ALongPresetMakesEditorsForTheCellsInSight)
{
    constexpr int count = 3000;
    for (int i = 0; i < count; ++i)
        addMapping (preset, i % 2 == 0 ? Tilt : Tap);

    MappingList list (preset, undoManager, {});
    juce::Viewport viewport;
    viewport.setViewedComponent (&list, false);
    viewport.setSize (800, 600);
    list.visibleArea = {0, 0, 800 - viewport.getScrollBarThickness(), 600};
    list.updateSize (list.visibleArea);
    ASSERT_EQ (list.getViews().size(), count);

    const auto editorsMade = [&list]
    {
        return std::count_if (list.getViews().begin(), list.getViews().end(),
                              [] (auto* cell) { return dynamic_cast<ViewBase*> (cell) != nullptr; });
    };
    // A first screen's worth, made before the grid knew its area, and the cells in sight: far fewer than
    // the mappings.
    EXPECT_LE (editorsMade(), 100);

    for (const auto top : {0, 270 * 700, list.getHeight() - 600})
    {
        SCOPED_TRACE (top);
        viewport.setViewPosition (0, top);
        const auto inSight = viewport.getViewArea();
        for (int i = 0; i < count; ++i)
        {
            const auto* cell = list.getViews()[i];
            if (!cell->getBounds().intersects (inSight))
                continue;
            const auto* editor = dynamic_cast<const ViewBase*> (cell);
            ASSERT_NE (editor, nullptr) << i;
            EXPECT_EQ (editor->getMapping(), preset.getChild (i + 1)) << i;
            EXPECT_EQ (editor->getBounds(), mappingCellBounds (i, list.getWidth())) << i;
            EXPECT_TRUE (editor->isVisible() && list.isParentOf (editor)) << i;
        }
    }
    EXPECT_LE (editorsMade(), 200);

    // A mapping added far down and one deleted there leave the cells in step with the preset.
    preset.removeChild (count, nullptr);
    addMapping (preset, Vibrato);
    viewport.setViewPosition (0, list.getHeight());
    const auto* last = dynamic_cast<const ViewBase*> (list.getViews().getLast());
    ASSERT_NE (last, nullptr);
    EXPECT_EQ (last->getMapping(), preset.getChild (count));
    EXPECT_EQ ((int) last->getMapping()[IDs::type], Vibrato);
    writeTestArtefact ("mapping-grid-scrolled.png",
                       viewport.createComponentSnapshot (viewport.getLocalBounds()));
}

TEST_F (MappingListTest, DeleteButtonRemovesItsOwnCell)
{
    addMapping (preset, Tilt);
    auto doomed = addMapping (preset, Tap);
    MappingList list (preset, undoManager, {});
    auto* deleteButton = findButtonWithTooltip (*list.getViews()[1], "Delete this function");
    ASSERT_NE (deleteButton, nullptr);

    deleteButton->triggerClick();
    pump();
    EXPECT_FALSE (doomed.getParent().isValid());
    EXPECT_EQ (cells (list), "16 +");
}

TEST_F (MappingListTest, FullGridSnapshot)
{
    preset.setProperty (IDs::accumulative_movements, true, nullptr);
    for (const auto kind : {Tilt, Pan, Roll, Vibrato, Tap, Click})
        addMapping (preset, kind, {{IDs::display_norm_t, 0.7}});
    addMapping (preset, Roll, {{IDs::curve_view_visible, true}, {IDs::curve_type, curve::cubic}});
    MappingList list (preset, undoManager, parameterNames (4));
    list.visibleArea = {0, 0, 1080, 500};
    list.updateSize (list.visibleArea);
    pump();

    EXPECT_EQ (list.getBounds(), juce::Rectangle<int> (0, 0, 1080, 540));
    EXPECT_EQ (list.getViews()[4]->getBounds(), juce::Rectangle<int> (5, 275, 260, 260));
    EXPECT_EQ (cells (list), "16 17 18 19 20 21 18 +");
    writeTestArtefact ("mapping-grid.png", list.createComponentSnapshot (list.getLocalBounds()));
}
