#include "ui/views/SidebarView.h"
#include "tests/support/TestArtefacts.h"
#include "tests/ui/RecordingProcessor.h"
#include "tests/ui/ViewTestSupport.h"

namespace
{
juce::ValueTree makeBank (const juce::String& name, int numPresets)
{
    juce::ValueTree bank (IDs::PRESET_BANK, {{IDs::name, name}, {IDs::selected_id, name + "0"}});
    for (auto index = 0; index < numPresets; ++index)
        bank.appendChild (
            juce::ValueTree (IDs::PRESET, {{IDs::id, name + juce::String (index)},
                                           {IDs::custom_preset_name, "Preset " + juce::String (index)}}),
            nullptr);
    return bank;
}

class SidebarViewTest : public ViewTest
{
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        state.appendChild (makeBank ("Stage", 3), nullptr);
        auto devices = state.getOrCreateChildWithName (IDs::DEVICES, nullptr);
        auto controller = makeControllerNode ("aa:01", "Left");
        controller.setProperty (IDs::selected, true, nullptr);
        auto own = controller.getChildWithName (IDs::PRESET_BANK);
        for (auto index = 0; index < 12; ++index)
            own.appendChild (juce::ValueTree (IDs::PRESET, {{IDs::id, "c" + juce::String (index)}}), nullptr);
        devices.appendChild (controller, nullptr);
        devices.appendChild (juce::ValueTree (IDs::EMPTY_SLOT), nullptr);

        savedMenu = SidebarView::showLoadMenu;
        savedChooser = SidebarView::chooseBankFile;
        build (false);
    }

    void TearDown() override
    {
        sidebar.reset();
        SidebarView::showLoadMenu = savedMenu;
        SidebarView::chooseBankFile = savedChooser;
        ViewTest::TearDown();
    }

    void build (bool collapsed)
    {
        sidebar = std::make_unique<SidebarView> (bank(), state.getChildWithName (IDs::DEVICES), undoManager,
                                                 processor, collapsed);
        sidebar->setSize (sidebar->getWidth(), 500);
        pump();
    }

    juce::ValueTree bank() { return state.getChildWithName (IDs::PRESET_BANK); }
    juce::ValueTree controllerBank()
    {
        return state.getChildWithName (IDs::DEVICES).getChild (0).getChildWithName (IDs::PRESET_BANK);
    }

    static void click (juce::Button& button)
    {
        button.triggerClick();
        pump();
    }

    static void dismissAlert()
    {
        pump();
        if (auto* modal = juce::Component::getCurrentlyModalComponent())
            modal->exitModalState (0);
        pump();
    }

    juce::ValueTree state{IDs::KESTROVA};
    juce::UndoManager undoManager;
    RecordingProcessor processor;
    std::unique_ptr<SidebarView> sidebar;
    std::function<int()> savedMenu;
    std::function<juce::File (const juce::String&)> savedChooser;
};
} // namespace

TEST_F (SidebarViewTest, CollapsedKeepsTheTreesAndPlusOnly)
{
    EXPECT_EQ (sidebar->getWidth(), 264);
    EXPECT_TRUE (sidebar->getBankName().isVisible());
    EXPECT_EQ (sidebar->getDeviceTree().getHeight(), 75);
    EXPECT_EQ (sidebar->getBankName().getText(), "Stage");
    EXPECT_TRUE (sidebar->getBankName().getTooltip().isEmpty());
    writeTestArtefact ("sidebar-expanded.png", sidebar->createComponentSnapshot (sidebar->getLocalBounds()));

    build (true);
    EXPECT_EQ (sidebar->getWidth(), 45);
    for (auto* hidden : std::initializer_list<juce::Component*>{
             &sidebar->getBankName(), &sidebar->getLoadButton(), &sidebar->getSaveButton()})
        EXPECT_FALSE (hidden->isVisible());
    EXPECT_TRUE (sidebar->getNewPresetButton().isVisible());
    EXPECT_EQ (sidebar->getNewPresetButton().getBounds(), juce::Rectangle<int> (0, 450, 45, 50));
    writeTestArtefact ("sidebar-collapsed.png", sidebar->createComponentSnapshot (sidebar->getLocalBounds()));

    sidebar->setSize (46, 500);
    EXPECT_TRUE (sidebar->getLoadButton().isVisible());

    // Opening a controller's settings grows the slot tree and moves what lies below.
    state.getChildWithName (IDs::DEVICES).getChild (0).setProperty (IDs::settings_visible, true, nullptr);
    pump();
    EXPECT_EQ (sidebar->getDeviceTree().getHeight(), 215);
    EXPECT_EQ (sidebar->getPresetTree().getY(), 247);
}

TEST_F (SidebarViewTest, PlusAddsWithUndoAndStopsAtTwelveInAControllersBank)
{
    undoManager.beginNewTransaction();
    click (sidebar->getNewPresetButton());
    ASSERT_EQ (bank().getNumChildren(), 4);
    EXPECT_EQ (bank().getChild (3)[IDs::name].toString(), "");
    undoManager.undo();
    EXPECT_EQ (bank().getNumChildren(), 3);

    sidebar->showPreset (controllerBank().getChild (0), {});
    ASSERT_EQ (sidebar->getPresetTree().getBank(), controllerBank());
    EXPECT_EQ (sidebar->getBankName().getText(), "Standalone preset bank");
    click (sidebar->getNewPresetButton());
    EXPECT_EQ (controllerBank().getNumChildren(), 12);

    controllerBank().removeChild (0, nullptr);
    click (sidebar->getNewPresetButton());
    EXPECT_EQ (controllerBank().getNumChildren(), 12);
}

TEST_F (SidebarViewTest, YuvofrontDimsTheBankControlsAndAnotherBankSwapsTheTree)
{
    auto controller = state.getChildWithName (IDs::DEVICES).getChild (0);
    const auto* before = &sidebar->getPresetTree();
    sidebar->showPreset (controller.getChildWithName (IDs::YUVOFRONT), {});

    const auto controls = [this]
    {
        return std::vector<juce::Component*>{&sidebar->getPresetTree(), &sidebar->getBankName(),
                                             &sidebar->getNewPresetButton(), &sidebar->getLoadButton(),
                                             &sidebar->getSaveButton()};
    };
    for (auto* control : controls())
    {
        EXPECT_FALSE (control->isEnabled());
        EXPECT_NEAR (control->getAlpha(), 0.5f, 0.01f);
    }
    EXPECT_EQ (&sidebar->getPresetTree(), before);

    sidebar->showPreset (bank().getChild (1), {});
    EXPECT_EQ (&sidebar->getPresetTree(), before);
    for (auto* control : controls())
    {
        EXPECT_TRUE (control->isEnabled());
        EXPECT_FLOAT_EQ (control->getAlpha(), 1.0f);
    }

    sidebar->showPreset (controllerBank().getChild (2), {});
    EXPECT_EQ (sidebar->getPresetTree().getBank(), controllerBank());
    EXPECT_TRUE (sidebar->getPresetTree().isVisible());
}

TEST_F (SidebarViewTest, BankNameEditsTheShownBankWithUndo)
{
    undoManager.beginNewTransaction();
    sidebar->getBankName().setText ("Live", juce::sendNotificationSync);
    EXPECT_EQ (bank()[IDs::name].toString(), "Live");
    undoManager.undo();
    EXPECT_EQ (bank()[IDs::name].toString(), "Stage");
    EXPECT_EQ (sidebar->getBankName().getText(), "Live");

    sidebar->showPreset (controllerBank().getChild (0), {});
    sidebar->getBankName().setText ("Mine", juce::sendNotificationSync);
    EXPECT_EQ (controllerBank()[IDs::name].toString(), "Mine");
    EXPECT_EQ (bank()[IDs::name].toString(), "Stage");
}

TEST_F (SidebarViewTest, SavePostsAndLoadNewPostsOnlyAPresetBank)
{
    click (sidebar->getSaveButton());
    EXPECT_EQ (processor.posted, juce::StringArray ("save"));
    processor.posted.clear();

    juce::StringArray titles;
    for (const auto* name :
         {"other-root.xml", "not-xml.xml", "not-text.xml", "three-presets.xml", "names-latin1.xml"})
    {
        SidebarView::showLoadMenu = [] { return 1; };
        SidebarView::chooseBankFile = [&titles, name] (const juce::String& title)
        {
            titles.add (title);
            return viewFixture (name);
        };
        click (sidebar->getLoadButton());
        dismissAlert();
    }
    // With the file it came from, which "Save" then writes, and the texts read with U+FFFD, which are told.
    EXPECT_EQ (processor.posted,
               juce::StringArray ("load PRESET_BANK from three-presets.xml",
                                  "load PRESET_BANK from names-latin1.xml, 3 texts mended"));
    EXPECT_EQ (titles[0], "Load New Preset Bank");

    // The main view is rebuilt while the menu is open: the choice still reaches the right bank.
    SidebarView::showLoadMenu = [this]
    {
        sidebar.reset();
        return 2;
    };
    SidebarView::chooseBankFile = [&titles] (const juce::String& title)
    {
        titles.add (title);
        return viewFixture ("three-presets.xml");
    };
    sidebar->getLoadButton().triggerClick();
    pump();
    EXPECT_EQ (sidebar, nullptr);
    EXPECT_EQ (titles[5], "Add to Preset Bank");
    ASSERT_NE (juce::Component::getCurrentlyModalComponent(), nullptr);
    dismissAlert();
    EXPECT_EQ (bank().getNumChildren(), 3);
}
