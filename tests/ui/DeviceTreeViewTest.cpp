#include "ui/views/DeviceTreeView.h"
#include "tests/support/ServerWindows.h"
#include "tests/support/TestArtefacts.h"
#include "tests/ui/RecordingProcessor.h"
#include "tests/ui/ViewTestSupport.h"
#include "ui/views/SettingsPanelContent.h"

namespace
{
class DeviceTreeViewTest : public ViewTest
{
protected:
    void TearDown() override
    {
        view.reset();
        ViewTest::TearDown();
    }

    // DEVICES as the processor fills it: the slots given, the first one selected.
    void build (std::initializer_list<juce::ValueTree> slots)
    {
        auto devices = state.getOrCreateChildWithName (IDs::DEVICES, nullptr);
        for (auto slot : slots)
            devices.appendChild (slot, nullptr);
        devices.getChild (0).setProperty (IDs::selected, true, nullptr);

        view = std::make_unique<DeviceTreeView> (devices, undoManager, processor);
        view->setSize (264, view->getContentHeight());
        pump();
    }

    juce::ValueTree devices() { return state.getChildWithName (IDs::DEVICES); }
    juce::TreeViewItem& root() { return *view->getTreeView().getRootItem(); }
    juce::TreeViewItem& row (int index) { return *root().getSubItem (index); }

    template <typename Content>
    Content* contentOf (juce::TreeViewItem& item)
    {
        pump();
        if (auto* itemComponent = view->getTreeView().getItemComponent (&item))
        {
            if (auto* content = dynamic_cast<Content*> (itemComponent))
                return content;
            for (auto* child : itemComponent->getChildren())
                if (auto* content = dynamic_cast<Content*> (child))
                    return content;
        }
        return nullptr;
    }

    DeviceSlot::ContentComponent* slotContent (int index)
    {
        return contentOf<DeviceSlot::ContentComponent> (row (index));
    }

    SettingsPanel::ContentComponent* panel (int index)
    {
        return row (index).getNumSubItems() == 0
                   ? nullptr
                   : contentOf<SettingsPanel::ContentComponent> (*row (index).getSubItem (0));
    }

    static void click (juce::Button& button)
    {
        button.triggerClick();
        pump();
    }

    juce::ValueTree state{IDs::KESTROVA};
    juce::UndoManager undoManager;
    RecordingProcessor processor;
    std::unique_ptr<DeviceTreeView> view;
};
} // namespace

TEST_F (DeviceTreeViewTest, HeightFollowsOpenSettingsAndTheTreeResizesItself)
{
    build ({makeControllerNode ("aa:01", "Left"), makeControllerNode ("aa:02", "Right")});
    EXPECT_EQ (view->getContentHeight(), 50);
    EXPECT_EQ (view->getHeight(), 50);

    devices().getChild (0).setProperty (IDs::settings_visible, true, nullptr);
    EXPECT_EQ (view->getContentHeight(), 190);
    pump();
    EXPECT_EQ (view->getHeight(), 190);
    EXPECT_TRUE (row (0).isOpen());
    ASSERT_NE (panel (0), nullptr);
    EXPECT_EQ (panel (0)->getRows().size(), 3);

    auto* settings = &slotContent (0)->getSettingsButton();
    click (*settings);
    EXPECT_FALSE (static_cast<bool> (devices().getChild (0)[IDs::settings_visible]));
    EXPECT_FALSE (undoManager.canUndo());
    EXPECT_EQ (view->getHeight(), 50);
    EXPECT_FALSE (row (0).isOpen());
}

TEST_F (DeviceTreeViewTest, ClicksSelectWithUndoAndIdentifyControllersOnly)
{
    build ({makeControllerNode ("aa:01", "Left"), makeControllerNode ("aa:02", "Right")});
    undoManager.clearUndoHistory();

    undoManager.beginNewTransaction();
    row (1).setSelected (true, true);
    EXPECT_FALSE (static_cast<bool> (devices().getChild (0)[IDs::selected]));
    EXPECT_TRUE (static_cast<bool> (devices().getChild (1)[IDs::selected]));

    undoManager.undo();
    EXPECT_TRUE (static_cast<bool> (devices().getChild (0)[IDs::selected]));
    EXPECT_FALSE (static_cast<bool> (devices().getChild (1)[IDs::selected]));
    EXPECT_TRUE (row (0).isSelected());
    EXPECT_FALSE (row (1).isSelected());

    auto click = makeClick (view->getTreeView());
    row (1).itemClicked (click);
    row (1).itemDoubleClicked (click);
    row (0).itemClicked (click);
    pump();
    EXPECT_EQ (processor.posted, juce::StringArray ("identify aa:02", "identify aa:01"));

    // A controller leaves: the processor puts an empty slot in its place, which becomes selected.
    devices().removeChild (1, nullptr);
    devices().addChild (juce::ValueTree (IDs::EMPTY_SLOT), 1, nullptr);
    EXPECT_TRUE (row (1).isSelected());
    EXPECT_TRUE (static_cast<bool> (devices().getChild (1)[IDs::selected]));
    EXPECT_FALSE (static_cast<bool> (devices().getChild (0)[IDs::selected]));

    row (1).itemClicked (click);
    pump();
    EXPECT_EQ (processor.posted.size(), 2);
}

TEST_F (DeviceTreeViewTest, DraggingAControllerSwapsTheSlotsWithoutUndo)
{
    build ({juce::ValueTree (IDs::EMPTY_SLOT), makeControllerNode ("aa:02", "Right")});
    undoManager.clearUndoHistory();

    const juce::DragAndDropTarget::SourceDetails controller (juce::var ("YUVO"), nullptr, {});
    EXPECT_TRUE (root().isInterestedInDragSource (controller));
    EXPECT_FALSE (root().isInterestedInDragSource ({juce::var ("EMPTY_SLOT"), nullptr, {}}));

    row (0).setSelected (false, true);
    root().itemDropped (controller, 0);
    EXPECT_TRUE (devices().getChild (0).hasType (IDs::EMPTY_SLOT));

    row (1).setSelected (true, true);
    undoManager.clearUndoHistory();
    root().itemDropped (controller, 0);
    EXPECT_TRUE (devices().getChild (0).hasType (IDs::YUVO));
    EXPECT_TRUE (devices().getChild (1).hasType (IDs::EMPTY_SLOT));
    EXPECT_FALSE (undoManager.canUndo());
    EXPECT_EQ (dynamic_cast<DeviceSlot&> (row (0)).getNode(), devices().getChild (0));
    EXPECT_TRUE (row (0).isSelected());
}

TEST_F (DeviceTreeViewTest, ModeButtonsSelectTheSlotAndActAsAPair)
{
    build ({juce::ValueTree (IDs::EMPTY_SLOT), makeControllerNode ("aa:02", "Right")});
    auto controller = devices().getChild (1);

    struct Case
    {
        const char* what;
        bool standalone;
        const char* editing;
        bool standaloneLit, yuvofrontLit;
    };
    for (const auto& c : {Case{"standalone on an unselected slot", true, "STANDALONE", true, false},
                          Case{"switch to yuvofront", false, "YUVOFRONT", false, true},
                          Case{"click the lit button", false, "", false, false}})
    {
        auto* content = slotContent (1);
        ASSERT_NE (content, nullptr);
        undoManager.beginNewTransaction();
        click (c.standalone ? content->getStandaloneButton() : content->getYuvofrontButton());

        EXPECT_TRUE (static_cast<bool> (controller[IDs::selected])) << c.what;
        EXPECT_FALSE (static_cast<bool> (devices().getChild (0)[IDs::selected])) << c.what;
        EXPECT_EQ (controller[IDs::editing].toString(), c.editing) << c.what;
        content = slotContent (1);
        EXPECT_EQ (content->getStandaloneButton().getToggleState(), c.standaloneLit) << c.what;
        EXPECT_EQ (content->getYuvofrontButton().getToggleState(), c.yuvofrontLit) << c.what;
        EXPECT_TRUE (undoManager.canUndo()) << c.what;
    }

    // Selecting another slot closes the mode editor.
    controller.setProperty (IDs::editing, "STANDALONE", nullptr);
    row (0).setSelected (true, true);
    EXPECT_FALSE (controller.hasProperty (IDs::editing));
}

TEST_F (DeviceTreeViewTest, SlotRowShowsBatteryNameAndStoresYuvoForAnEmptyName)
{
    build ({makeControllerNode ("aa:01", "Left"), juce::ValueTree (IDs::EMPTY_SLOT)});
    auto controller = devices().getChild (0);

    struct Case
    {
        juce::var level;
        const char* text;
    };
    for (const auto& c : {Case{{}, ""}, Case{0, ""}, Case{55.9, "55%"}, Case{100, "100%"}})
    {
        if (c.level.isVoid())
            controller.removeProperty (IDs::battery_level, nullptr);
        else
            controller.setProperty (IDs::battery_level, c.level, nullptr);
        EXPECT_EQ (slotContent (0)->getBatteryLabel().getText(), c.text) << c.level.toString();
    }

    auto& name = slotContent (0)->getNameLabel();
    EXPECT_EQ (name.getText(), "Left");
    name.setText ({}, juce::sendNotification);
    pump();
    EXPECT_EQ (controller[IDs::name].toString(), "Yuvo");

    // The name field holds 16 bytes: two-byte characters stop at eight.
    name.showEditor();
    auto* editor = name.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    editor->setText ({});
    editor->insertTextAtCaret (
        juce::String::fromUTF8 ("\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
                                "\xc3\xa9\xc3\xa9\xc3\xa9"));
    EXPECT_EQ (static_cast<int> (editor->getText().getNumBytesAsUTF8()), 16);
    name.hideEditor (false);
    EXPECT_EQ (static_cast<int> (controller[IDs::name].toString().getNumBytesAsUTF8()), 16);
}

TEST_F (DeviceTreeViewTest, RenameFromTheMenuOpensTheEditorOnlyWhileTheRowLives)
{
    build ({makeControllerNode ("aa:01", "Left"), juce::ValueTree (IDs::EMPTY_SLOT)});
    auto* window = new juce::DocumentWindow ("slots", Palette::windowBackground, 0);
    std::unique_ptr<juce::DocumentWindow> owner (window);
    window->setContentNonOwned (view.get(), true);
    window->addToDesktop (0);
    window->setVisible (true);
    // A menu closes itself when the program loses the focus, as the window manager takes it from a window it
    // has not activated yet: the user opens the menu in a window that is active.
    ASSERT_TRUE (activateOnServer (*window));

    const auto chooseRename = [this] (bool rebuildMeanwhile)
    {
        auto* content = slotContent (0);
        auto& label = content->getNameLabel();
        row (1).setSelected (true, true);
        content->mouseDown (makeClick (label, juce::ModifierKeys::rightButtonModifier));
        EXPECT_TRUE (row (0).isSelected());
        juce::Component* menu = nullptr;
        EXPECT_TRUE (messageLoop::runUntil (
            [&] { return (menu = juce::Component::getCurrentlyModalComponent()) != nullptr; }));

        if (rebuildMeanwhile)
            devices().addChild (juce::ValueTree (IDs::EMPTY_SLOT), 2, nullptr);

        if (menu != nullptr)
        {
            menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
            menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        }
        // The menu answers once it has closed.
        EXPECT_TRUE (
            messageLoop::runUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
        pump();
        return slotContent (0)->getNameLabel().isBeingEdited();
    };

    EXPECT_TRUE (chooseRename (false));
    slotContent (0)->getNameLabel().hideEditor (true);
    EXPECT_FALSE (chooseRename (true));
    window->clearContentComponent();
}

TEST_F (DeviceTreeViewTest, EmptySlotClickSelectsItAndOpensTheOverlay)
{
    build ({makeControllerNode ("aa:01", "Left"), juce::ValueTree (IDs::EMPTY_SLOT)});
    auto* empty = slotContent (1);
    ASSERT_NE (empty, nullptr);
    EXPECT_EQ (empty->getNumChildComponents(), 0);

    empty->mouseDown (makeClick (*empty));
    empty->mouseUp (makeClick (*empty));
    EXPECT_TRUE (static_cast<bool> (devices().getChild (1)[IDs::selected]));
    EXPECT_TRUE (static_cast<bool> (state[IDs::bluetooth_overlay_visible]));
    EXPECT_FALSE (static_cast<bool> (devices().getChild (0)[IDs::selected]));
    pump();
    EXPECT_TRUE (processor.posted.isEmpty());

    writeTestArtefact ("slots-empty.png", view->createComponentSnapshot (view->getLocalBounds()));
}

TEST_F (DeviceTreeViewTest, SettingsPanelControlsEditTheNodeAndSurviveReportsWithAMenuOpen)
{
    build ({makeControllerNode ("aa:01", "Left"), juce::ValueTree (IDs::EMPTY_SLOT)});
    auto controller = devices().getChild (0);
    controller.setProperty (IDs::settings_visible, true, nullptr);
    pump();
    view->setSize (264, view->getContentHeight());
    auto* settings = panel (0);
    ASSERT_NE (settings, nullptr);
    const auto firstRow = settings->getRows()[0]->getBounds();
    EXPECT_EQ (firstRow.withWidth (0), juce::Rectangle<int> (5, 26, 0, 22));
    EXPECT_EQ (firstRow.getRight(), settings->getWidth() - 2);
    EXPECT_EQ (settings->getResetButton().getBounds().getY(), 112);

    undoManager.clearUndoHistory();
    undoManager.beginNewTransaction();
    click (settings->getOrientationButton());
    EXPECT_EQ (static_cast<int> (controller[IDs::orientation]), 0);
    EXPECT_EQ (settings->getOrientationButton().getButtonText(), "L");
    EXPECT_TRUE (undoManager.canUndo());

    undoManager.clearUndoHistory();
    click (settings->getActiveButton());
    EXPECT_FALSE (static_cast<bool> (controller[IDs::active]));
    EXPECT_FALSE (undoManager.canUndo());
    controller.setProperty (IDs::active, true, nullptr);
    EXPECT_TRUE (settings->getActiveButton().getToggleState());

    const auto before = state.createCopy();
    click (settings->getRecenterButton());
    pump();
    EXPECT_EQ (processor.posted, juce::StringArray ("recenter aa:01"));
    EXPECT_TRUE (state.isEquivalentTo (before));

    click (settings->getResetButton());
    EXPECT_EQ (settings, panel (0)) << "the panel's own controls must not rebuild it";

    // Reports arrive while the user has a command menu open: it stays open.
    auto* window = new juce::DocumentWindow ("slots", Palette::windowBackground, 0);
    std::unique_ptr<juce::DocumentWindow> owner (window);
    window->setContentNonOwned (view.get(), true);
    window->addToDesktop (0);
    window->setVisible (true);
    // A menu closes itself while no window of the program has the focus, as when the user switches
    // away; a user opens it in the window they work in.
    ASSERT_TRUE (activateOnServer (*window));
    pump();
    auto& holdBox = settings->getRows()[1]->getHoldBox();
    holdBox.showPopup();
    pump();
    ASSERT_TRUE (holdBox.isPopupActive());
    controller.setProperty (IDs::battery_level, 55.0, nullptr);
    controller.setProperty (IDs::is_sending_slots, true, nullptr);
    controller.setProperty (IDs::is_sending_slots, false, nullptr);
    pump();
    EXPECT_EQ (settings, panel (0));
    EXPECT_TRUE (holdBox.isPopupActive());
    juce::PopupMenu::dismissAllActiveMenus();
    pump();

    writeTestArtefact ("slots-settings-open.png", view->createComponentSnapshot (view->getLocalBounds()));

    // A new button of the controller needs a new panel, made after the change.
    controller.appendChild (juce::ValueTree (IDs::BUTTON, {{IDs::id, 3}}), nullptr);
    pump();
    ASSERT_NE (panel (0), nullptr);
    EXPECT_EQ (panel (0)->getRows().size(), 4);
    window->clearContentComponent();
}
