#include "core/IdentifiersBluetooth.h"
#include "core/IdentifiersModel.h"
#include "core/TreeHelpers.h"
#include "tests/support/TestArtefacts.h"
#include "tests/ui/ViewTestSupport.h"
#include "ui/views/PresetTreeHelpers.h"
#include "ui/views/PresetTreeView.h"

namespace
{
juce::ValueTree makePreset (const juce::String& id, int numMappings = 0, bool mappingsVisible = false)
{
    juce::ValueTree preset (IDs::PRESET, {{IDs::id, id}, {IDs::custom_preset_name, "Preset " + id}});
    if (mappingsVisible)
        preset.setProperty (IDs::mappings_visible_in_sidebar, true, nullptr);
    for (auto index = 0; index < numMappings; ++index)
        preset.appendChild (juce::ValueTree (IDs::MAPPING, {{IDs::id, id + "-m" + juce::String (index)},
                                                            {IDs::type, 16 + index},
                                                            {IDs::parameter_name, "Cutoff"}}),
                            nullptr);
    return preset;
}

// The application's bank under a KESTROVA root: five presets, "p1" current, "p3" shows its mappings.
juce::ValueTree makeState()
{
    juce::ValueTree bank (IDs::PRESET_BANK,
                          {{IDs::name, "Stage"}, {IDs::id, "bank"}, {IDs::selected_id, "p1"}});
    for (const auto* id : {"p1", "p2", "p3", "p4", "p5"})
        bank.appendChild (makePreset (id, 2, juce::String (id) == "p3"), nullptr);

    juce::ValueTree state (IDs::KESTROVA);
    state.appendChild (bank, nullptr);
    return state;
}

// A controller with its own bank of the given number of presets.
juce::ValueTree makeController (int numPresets)
{
    juce::ValueTree bank (IDs::PRESET_BANK, {{IDs::selected_id, "c0"}});
    for (auto index = 0; index < numPresets; ++index)
        bank.appendChild (makePreset ("c" + juce::String (index)), nullptr);

    juce::ValueTree controller (IDs::YUVO);
    controller.appendChild (bank, nullptr);
    return controller;
}

class PresetTreeTest : public ViewTest
{
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        view = std::make_unique<PresetTreeView> (bank, undoManager);
        view->setSize (250, 400);
        pump();
    }

    void TearDown() override
    {
        view.reset();
        ViewTest::TearDown();
    }

    juce::TreeViewItem& row (int index) { return *view->getTreeView().getRootItem()->getSubItem (index); }

    int selectedRow()
    {
        auto* root = view->getTreeView().getRootItem();
        for (auto index = 0; index < root->getNumSubItems(); ++index)
            if (root->getSubItem (index)->isSelected())
                return index;
        return -1;
    }

    Preset::ContentComponent* rowComponent (int index)
    {
        pump();
        if (auto* itemComponent = view->getTreeView().getItemComponent (&row (index)))
            for (auto* child : itemComponent->getChildren())
                if (auto* content = dynamic_cast<Preset::ContentComponent*> (child))
                    return content;
        return nullptr;
    }

    juce::ValueTree state = makeState();
    juce::ValueTree bank = state.getChildWithName (IDs::PRESET_BANK);
    juce::UndoManager undoManager;
    std::unique_ptr<PresetTreeView> view;
};
} // namespace

TEST_F (PresetTreeTest, HighlightFollowsSelectedIdBothWays)
{
    EXPECT_EQ (selectedRow(), 0);
    ASSERT_FALSE (undoManager.canUndo());

    undoManager.beginNewTransaction();
    row (2).setSelected (true, true);
    EXPECT_EQ (bank[IDs::selected_id].toString(), "p3");

    undoManager.undo();
    EXPECT_EQ (bank[IDs::selected_id].toString(), "p1");
    EXPECT_EQ (selectedRow(), 0);

    // Written elsewhere (preset commands, controller buttons).
    bank.setProperty (IDs::selected_id, "p4", nullptr);
    EXPECT_EQ (selectedRow(), 3);
    bank.setProperty (IDs::selected_id, "nothing", nullptr);
    EXPECT_EQ (selectedRow(), -1);
}

TEST_F (PresetTreeTest, DraggingAPresetDownCountsItselfOutOfTheGapAndIsNotUndoable)
{
    row (0).setSelected (true, true);
    undoManager.clearUndoHistory();

    auto* root = view->getTreeView().getRootItem();
    const juce::DragAndDropTarget::SourceDetails preset (juce::var ("PRESET"), nullptr, {});
    ASSERT_TRUE (root->isInterestedInDragSource (preset));
    EXPECT_FALSE (root->isInterestedInDragSource ({juce::var ("MAPPING"), nullptr, {}}));
    EXPECT_FALSE (row (1).isInterestedInDragSource ({juce::var ("MAPPING"), nullptr, {}}));

    root->itemDropped (preset, 2);
    EXPECT_EQ (bank.getChild (1)[IDs::id].toString(), "p1");
    EXPECT_EQ (bank.getChild (0)[IDs::id].toString(), "p2");
    EXPECT_FALSE (undoManager.canUndo());

    struct Case
    {
        int current, insert, landing;
    };
    for (const auto& c : {Case{0, 2, 1}, Case{3, 1, 1}, Case{2, 2, 2}, Case{2, 3, 2}, Case{1, 5, 4}})
        EXPECT_EQ (presetDropIndex (c.current, c.insert), c.landing) << c.current << " to " << c.insert;
}

TEST_F (PresetTreeTest, OpennessComesFromAndGoesToTheStoredFlagWithUndo)
{
    EXPECT_TRUE (row (2).isOpen());
    EXPECT_EQ (row (2).getNumSubItems(), 2);
    EXPECT_FALSE (row (1).isOpen());
    EXPECT_EQ (row (1).getNumSubItems(), 0);

    undoManager.beginNewTransaction();
    row (1).setOpen (true);
    EXPECT_TRUE (static_cast<bool> (bank.getChild (1)[IDs::mappings_visible_in_sidebar]));
    EXPECT_EQ (row (1).getNumSubItems(), 2);
    EXPECT_EQ (view->getTreeView().getNumRowsInTree(), 9);

    undoManager.undo();
    EXPECT_FALSE (bank.getChild (1).hasProperty (IDs::mappings_visible_in_sidebar));
    EXPECT_FALSE (row (1).isOpen());
    EXPECT_EQ (view->getTreeView().getNumRowsInTree(), 7);
}

TEST_F (PresetTreeTest, AddingASelectedPresetScrollsItIntoView)
{
    view->setSize (250, 100);
    for (auto index = 6; index <= 30; ++index)
        bank.appendChild (makePreset ("p" + juce::String (index)), nullptr);
    pump();
    ASSERT_EQ (view->getTreeView().getViewport()->getViewPositionY(), 0);

    bank.setProperty (IDs::selected_id, "p30", nullptr);
    bank.appendChild (makePreset ("p31"), nullptr);
    bank.setProperty (IDs::selected_id, "p31", nullptr);
    pump();

    const auto rowArea = row (30).getItemPosition (false);
    const auto visible = view->getTreeView().getViewport()->getViewArea();
    EXPECT_TRUE (visible.contains (rowArea)) << rowArea.toString() << " in " << visible.toString();
}

TEST_F (PresetTreeTest, ALongBankShowsAScrollBarAndKeepsTheCurrentPresetInSight)
{
    for (auto index = 6; index <= 40; ++index)
        bank.appendChild (makePreset ("p" + juce::String (index)), nullptr);
    bank.setProperty (IDs::selected_id, "p35", nullptr);

    // A list made afresh, as at a start, opens on its current preset.
    view = std::make_unique<PresetTreeView> (bank, undoManager);
    view->setSize (250, 200);
    pump();
    auto& viewport = *view->getTreeView().getViewport();
    EXPECT_TRUE (viewport.isVerticalScrollBarShown());
    // At the right edge, as wide as the look-and-feel's other scroll bars.
    auto& bar = viewport.getVerticalScrollBar();
    EXPECT_EQ (view->getLocalArea (&bar, bar.getLocalBounds()).getRight(), view->getWidth());
    EXPECT_GE (bar.getWidth(), view->getLookAndFeel().getDefaultScrollbarWidth());
    const auto inSight = [&] (int index)
    {
        pump();
        return viewport.getViewArea().contains (row (index).getItemPosition (false));
    };
    EXPECT_TRUE (inSight (34));

    // Whatever makes another preset current, as the arrow keys do.
    struct Case
    {
        const char* id;
        int index;
    };
    for (const auto& c : {Case{"p2", 1}, Case{"p40", 39}, Case{"p20", 19}})
    {
        bank.setProperty (IDs::selected_id, c.id, nullptr);
        EXPECT_TRUE (inSight (c.index)) << c.id;
    }
    writeTestArtefact ("preset-tree-long.png", view->createComponentSnapshot (view->getLocalBounds()));
}

TEST_F (PresetTreeTest, Screenshot)
{
    bank.getChild (1).setProperty (IDs::custom_preset_name, "A rather long name for a preset row", nullptr);
    view->setSize (260, 300);
    pump();
    writeTestArtefact ("preset-tree.png", view->createComponentSnapshot (view->getLocalBounds()));
}

TEST_F (PresetTreeTest, ClearingTheNameShowsThePluginNameOrTheFallback)
{
    bank.getChild (0).appendChild (juce::ValueTree (IDs::PLUGIN, {{IDs::name, "Synthyuvo"}}), nullptr);

    struct Case
    {
        int row;
        const char* shown;
    };
    for (const auto& c : {Case{0, "Synthyuvo"}, Case{1, "New Preset"}})
    {
        auto* content = rowComponent (c.row);
        ASSERT_NE (content, nullptr);
        content->getNameLabel().setText ({}, juce::sendNotificationSync);
        EXPECT_FALSE (bank.getChild (c.row).hasProperty (IDs::custom_preset_name));
        EXPECT_EQ (content->getNameLabel().getText(), c.shown);
    }

    undoManager.undo();
    EXPECT_EQ (bank.getChild (1)[IDs::custom_preset_name].toString(), "Preset p2");
}

// The program stores the plug-in's state into the preset now and then, also while its name is being
// typed: the editor stays open with what was typed, and Return keeps it as Escape drops it.
TEST_F (PresetTreeTest, StoringThePluginsStateKeepsTheNameBeingTyped)
{
    auto preset = bank.getChild (0);
    preset.appendChild (juce::ValueTree (IDs::PLUGIN, {{IDs::name, "Synthyuvo"}}), nullptr);

    struct Case
    {
        int key;
        const char* typed;
        const char* kept;
    };
    for (const auto& c :
         {Case{juce::KeyPress::returnKey, "Lead", "Lead"}, Case{juce::KeyPress::escapeKey, "Pad", "Lead"}})
    {
        SCOPED_TRACE (c.key);
        auto* content = rowComponent (0);
        ASSERT_NE (content, nullptr);
        auto& label = content->getNameLabel();
        label.showEditor();
        auto* editor = label.getCurrentTextEditor();
        ASSERT_NE (editor, nullptr);
        // Typed unseen: the label closes an editor that reports a change while the label, off screen, lacks
        // the focus.
        editor->setText (c.typed, false);

        preset.getChildWithName (IDs::PLUGIN).setProperty (IDs::state, "stored", nullptr);
        pump();
        ASSERT_EQ (label.getCurrentTextEditor(), editor);
        EXPECT_EQ (editor->getText(), c.typed);

        editor->keyPressed (juce::KeyPress (c.key));
        pump();
        EXPECT_FALSE (label.isBeingEdited());
        EXPECT_EQ (preset[IDs::custom_preset_name].toString(), c.kept);
    }
}

// The tree hands the row a position relative to the row; a row below the first must not take it for
// one relative to the tree.
TEST_F (PresetTreeTest, ADoubleClickOnTheCurrentRowsNameEditsItOnAnyRow)
{
    for (const auto index : {0, 3})
    {
        SCOPED_TRACE (index);
        bank.setProperty (IDs::selected_id, bank.getChild (index)[IDs::id], nullptr);
        auto* content = rowComponent (index);
        ASSERT_NE (content, nullptr);
        auto* tree = content->getParentComponent()->getParentComponent();
        const auto onName = tree->getLocalPoint (content, content->getNameLabel().getBounds().getCentre());
        tree->mouseDoubleClick (
            mouseEventAt (*tree, onName.toFloat(), juce::ModifierKeys::leftButtonModifier, {}, 2));
        EXPECT_TRUE (content->getNameLabel().isBeingEdited());
        content->getNameLabel().hideEditor (true);
    }
}

TEST_F (PresetTreeTest, TheCrossDeletesItsOwnRowUndoably)
{
    auto* content = rowComponent (3);
    ASSERT_NE (content, nullptr);
    undoManager.beginNewTransaction();
    content->getDeleteButton().triggerClick();
    pump();

    EXPECT_EQ (bank.getNumChildren(), 4);
    EXPECT_FALSE (bank.getChildWithProperty (IDs::id, "p4").isValid());
    undoManager.undo();
    EXPECT_EQ (bank.getChild (3)[IDs::id].toString(), "p4");
}

TEST_F (PresetTreeTest, TheCurrentPresetIsBoldWhateverTheLookAndFeel)
{
    auto* content = rowComponent (0);
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (content->getFont().getTypefaceName(), lookAndFeel.boldFont.getTypefaceName());

    juce::LookAndFeel_V4 plain;
    content->setLookAndFeel (&plain);
    EXPECT_TRUE (content->getFont().isBold());
    content->setLookAndFeel (nullptr);

    EXPECT_FALSE (rowComponent (1)->getFont().isBold());
    EXPECT_EQ (rowComponent (2)->getIndexText(), "3. ");
}

TEST (PresetRow, FillMarksTheCurrentPresetAndHover)
{
    struct Case
    {
        bool current, hovered;
        juce::uint32 argb;
    };
    for (const auto& c : {Case{true, false, 0xffb07655}, Case{false, false, 0xff1e1e1e},
                          Case{true, true, 0xff9e6a4d}, Case{false, true, 0xff262626}})
        EXPECT_EQ (presetRowFill (c.current, c.hovered).getARGB(), c.argb) << c.current << c.hovered;
}

TEST (PresetRow, NamesUnderAControllerAreLimitedToSixteenBytesOfUtf8)
{
    const auto controller = makeController (1);
    const auto controllerPreset = controller.getChild (0).getChild (0);
    const auto state = makeState();
    const auto applicationPreset = state.getChild (0).getChild (0);
    const auto utf8 = [] (const char* text) { return juce::String::fromUTF8 (text); };

    struct Case
    {
        juce::String typed, underController;
    };
    for (const auto& c : {Case{"Short", "Short"}, Case{"Sixteen bytes ok", "Sixteen bytes ok"},
                          Case{"Seventeen bytes!!", "Seventeen bytes!"},
                          Case{utf8 ("Gr\xc3\xb6\xc3\x9f"
                                     "enwahn-Synth-Pad"),
                               utf8 ("Gr\xc3\xb6\xc3\x9f"
                                     "enwahn-Syn")},
                          Case{utf8 ("a\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"),
                               utf8 ("a\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9")}})
    {
        auto preset = controllerPreset;
        renamePreset (preset, c.typed, nullptr);
        EXPECT_EQ (preset[IDs::custom_preset_name].toString(), c.underController) << c.typed;
        EXPECT_LE (preset[IDs::custom_preset_name].toString().getNumBytesAsUTF8(), 16u);

        auto other = applicationPreset;
        renamePreset (other, c.typed, nullptr);
        EXPECT_EQ (other[IDs::custom_preset_name].toString(), c.typed);
    }

    // The node itself does not count as its own ancestor.
    EXPECT_TRUE (hasAncestorOfType (controllerPreset, IDs::YUVO));
    EXPECT_FALSE (hasAncestorOfType (controller, IDs::YUVO));
    EXPECT_FALSE (hasAncestorOfType (juce::ValueTree (IDs::YUVO), IDs::YUVO));
}

TEST (PresetRow, DuplicateLandsAfterTheOriginalWithANewIdAndUndoes)
{
    const auto state = makeState();
    auto bank = state.getChild (0);
    bank.getChild (2).appendChild (juce::ValueTree (IDs::PLUGIN, {{IDs::id, "plugin-3"}}), nullptr);
    juce::UndoManager undoManager;

    const auto copy = duplicatePreset (bank.getChild (2), &undoManager);
    ASSERT_EQ (bank.getNumChildren(), 6);
    EXPECT_EQ (bank.getChild (3), copy);
    EXPECT_NE (copy[IDs::id].toString(), "p3");
    EXPECT_EQ (copy[IDs::id].toString().length(), 32);
    EXPECT_TRUE (copy[IDs::id].toString().containsOnly ("0123456789abcdef"));
    EXPECT_EQ (copy[IDs::custom_preset_name].toString(), "Preset p3");
    EXPECT_EQ (copy.getChildWithName (IDs::PLUGIN)[IDs::id].toString(), "plugin-3");

    undoManager.undo();
    EXPECT_EQ (bank.getNumChildren(), 5);
    EXPECT_EQ (bank.getChild (3)[IDs::id].toString(), "p4");
}

TEST (PresetRow, AFullControllerBankTakesNoDuplicate)
{
    for (const auto& [presets, accepted] : {std::pair{11, true}, std::pair{12, false}})
    {
        const auto controller = makeController (presets);
        auto bank = controller.getChild (0);
        EXPECT_EQ (duplicatePreset (bank.getChild (0), nullptr).isValid(), accepted) << presets;
        EXPECT_EQ (bank.getNumChildren(), accepted ? presets + 1 : presets);
    }

    const auto state = makeState();
    auto applicationBank = state.getChild (0);
    for (auto index = 0; index < 12; ++index)
        applicationBank.appendChild (makePreset ("x" + juce::String (index)), nullptr);
    EXPECT_TRUE (duplicatePreset (applicationBank.getChild (0), nullptr).isValid());
    EXPECT_FALSE (duplicatePreset (makePreset ("loose"), nullptr).isValid());
}

TEST_F (PresetTreeTest, ALongBankHasItsRowsInSightWhenLaidOutAndNoMore)
{
    for (auto index = 6; index <= 300; ++index)
        bank.appendChild (makePreset ("p" + juce::String (index), 2, true), nullptr);

    // Laid out in the turn it is made, as the window's views are when a bank takes another's place.
    view = std::make_unique<PresetTreeView> (bank, undoManager);
    view->setSize (250, 400);

    std::vector<juce::Component*> pending{view.get()};
    auto presetRows = 0;
    while (!pending.empty())
    {
        auto* component = pending.back();
        pending.pop_back();
        presetRows += dynamic_cast<Preset::ContentComponent*> (component) != nullptr ? 1 : 0;
        for (auto* child : component->getChildren())
            pending.push_back (child);
    }
    // A row is 25 pixels high.
    EXPECT_GT (presetRows, 0);
    EXPECT_LE (presetRows, 400 / 25 + 1);
}
