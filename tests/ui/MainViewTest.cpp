#include "ui/views/MainView.h"
#include "core/IdentifiersBluetooth.h"
#include "core/IdentifiersModel.h"
#include "core/TreeHelpers.h"
#include "processor/PresetBankCommands.h"
#include "tests/support/ServerWindows.h"
#include "tests/support/TestArtefacts.h"
#include "tests/ui/CapturingProcessor.h"
#include "tests/ui/RecordingProcessor.h"
#include "tests/ui/ViewTestSupport.h"
#include "ui/mappings/MappingRules.h"
#include "ui/mappings/MappingViewEmpty.h"
#include "ui/views/AnalyticsOverlay.h"
#include "ui/views/BluetoothOverlay.h"
#include "ui/views/HeaderView.h"
#include "ui/views/MappingListView.h"
#include "ui/views/PresetTreeItems.h"
#include "ui/views/ReadingOrder.h"
#include "ui/views/SidebarView.h"

namespace
{
class MainViewTest : public ViewTest
{
public:
    void SetUp() override
    {
        ViewTest::SetUp();
        bank = replaceBank (processor, {makeTestPreset ("a", {}), makeTestPreset ("b", {})});
        bank.getChild (0).setProperty (IDs::custom_preset_name, "Alpha", nullptr);
        bank.getChild (1).setProperty (IDs::custom_preset_name, "Beta", nullptr);
        bank.setProperty (IDs::selected_id, "a", nullptr);
        state().setProperty (IDs::analytics_enabled, false, nullptr);
        state().setProperty (IDs::virtual_midi_driver_version, "1.0", nullptr);
        auto devices = state().getChildWithName (IDs::DEVICES);
        devices.removeAllChildren (nullptr);
        auto controller = makeControllerNode ("aa:01", "Left");
        controller.getChildWithName (IDs::PRESET_BANK)
            .appendChild (juce::ValueTree (IDs::PRESET, {{IDs::id, "c0"}, {IDs::custom_preset_name, "Own"}}),
                          nullptr);
        controller.getChildWithName (IDs::PRESET_BANK).setProperty (IDs::selected_id, "c0", nullptr);
        devices.appendChild (controller, nullptr);
        devices.appendChild (juce::ValueTree (IDs::EMPTY_SLOT), nullptr);
        pump();
    }

    void TearDown() override
    {
        if (window != nullptr)
            window->clearContentComponent();
        window.reset();
        view.reset();
        closeAlerts();
        ViewTest::TearDown();
    }

    juce::ValueTree state() { return processor.getModel().getState(); }
    juce::ValueTree controller() { return state().getChildWithName (IDs::DEVICES).getChild (0); }

    void build (int width = 830, int height = 670)
    {
        view = std::make_unique<MainView> (processor, processor.getModel().getState(),
                                           processor.getModel().getUndoManager());
        view->setSize (width, height);
    }

    static std::vector<juce::AlertWindow*> openAlerts()
    {
        std::vector<juce::AlertWindow*> alerts;
        auto& modal = *juce::ModalComponentManager::getInstance();
        for (auto index = 0; index < modal.getNumModalComponents(); ++index)
            if (auto* alert = dynamic_cast<juce::AlertWindow*> (modal.getModalComponent (index)))
                alerts.push_back (alert);
        return alerts;
    }

    static void closeAlerts()
    {
        for (auto* alert : openAlerts())
            alert->exitModalState (0);
        EXPECT_TRUE (messageLoop::runUntil ([] { return openAlerts().empty(); }));
    }

    // Waits until the view's one-second warnings are due: a delay started after them of the same
    // length ends after them.
    static void waitForStartUpWarnings()
    {
        auto done = std::make_shared<bool> (false);
        juce::Timer::callAfterDelay (1000, [done] { *done = true; });
        EXPECT_TRUE (messageLoop::runUntil ([done] { return *done; }));
        pump();
    }

    template <typename OverlayType>
    int countOverlays()
    {
        auto count = 0;
        for (auto* child : view->getChildren())
            count += dynamic_cast<OverlayType*> (child) != nullptr ? 1 : 0;
        return count;
    }

    // The view in a window that has the server's input focus, as the keyboard needs.
    void buildInWindow()
    {
        build();
        window = std::make_unique<juce::DocumentWindow> ("keys", Palette::windowBackground, 0);
        window->setContentNonOwned (view.get(), true);
        window->addToDesktop (0);
        window->setVisible (true);
        ASSERT_TRUE (activateOnServer (*window));
        pump();
    }

    // What the window's peer does with a Tab that no control takes.
    static void tab (bool forwards = true)
    {
        if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
            focused->moveKeyboardFocusToSibling (forwards);
    }

    // A key as the peer hands it on: to the focused control, then to each of its parents.
    static bool press (const juce::KeyPress& key)
    {
        for (auto* c = juce::Component::getCurrentlyFocusedComponent(); c != nullptr;
             c = c->getParentComponent())
            if (c->keyPressed (key))
                return true;
        return false;
    }

    // The preset list's row of the bank's preset at this index.
    Preset::ContentComponent* presetRow (int index)
    {
        auto& list = view->getSidebar().getPresetTree().getTreeView();
        auto* item = list.getItemComponent (list.getRootItem()->getSubItem (index));
        return item != nullptr ? dynamic_cast<Preset::ContentComponent*> (item->getChildComponent (0))
                               : nullptr;
    }

    juce::Component* slotRow (int index)
    {
        // The tree holds each row's own component in one of its own.
        auto& tree = view->getSidebar().getDeviceTree().getTreeView();
        return tree.getItemComponent (tree.getRootItem()->getSubItem (index))->getChildComponent (0);
    }

    CapturingProcessor processor;
    juce::ValueTree bank;
    std::unique_ptr<MainView> view;
    std::unique_ptr<juce::DocumentWindow> window;
};
} // namespace

TEST_F (MainViewTest, ConsentIsAskedAfterConstructionEvenOverTheBluetoothOverlay)
{
    state().removeProperty (IDs::analytics_enabled, nullptr);
    state().setProperty (IDs::bluetooth_overlay_visible, true, nullptr);
    build();
    EXPECT_EQ (view->getOverlay(), nullptr);
    pump();
    ASSERT_NE (dynamic_cast<AnalyticsOverlay*> (view->getOverlay()), nullptr);
    EXPECT_EQ (view->getOverlay()->getBounds(), view->getLocalBounds());
    writeTestArtefact ("main-view-consent.png", view->createComponentSnapshot (view->getLocalBounds()));

    // An answer given before the posted question runs leaves it unasked.
    view.reset();
    build();
    state().setProperty (IDs::analytics_enabled, true, nullptr);
    state().setProperty (IDs::bluetooth_overlay_visible, false, nullptr);
    pump();
    EXPECT_EQ (view->getOverlay(), nullptr);
}

TEST_F (MainViewTest, OverlaysReplaceEachOther)
{
    state().setProperty (IDs::bluetooth_overlay_visible, true, nullptr);
    build();
    EXPECT_NE (dynamic_cast<BluetoothOverlay*> (view->getOverlay()), nullptr);

    struct Step
    {
        const char* what;
        std::function<void (juce::ValueTree)> change;
        int consent, bluetooth;
    };
    const Step steps[] = {
        {"consent withdrawn", [] (juce::ValueTree s) { s.removeProperty (IDs::analytics_enabled, nullptr); },
         1, 0},
        {"devices asked for",
         [] (juce::ValueTree s) { s.setProperty (IDs::bluetooth_overlay_visible, false, nullptr); }, 0, 0},
        {"devices asked for again",
         [] (juce::ValueTree s) { s.setProperty (IDs::bluetooth_overlay_visible, true, nullptr); }, 0, 1},
        {"consent given", [] (juce::ValueTree s) { s.setProperty (IDs::analytics_enabled, true, nullptr); },
         0, 0},
    };
    for (const auto& step : steps)
    {
        step.change (state());
        pump();
        EXPECT_EQ (countOverlays<AnalyticsOverlay>(), step.consent) << step.what;
        EXPECT_EQ (countOverlays<BluetoothOverlay>(), step.bluetooth) << step.what;
    }
}

TEST_F (MainViewTest, ASlowBankLoadIsShownOverEverythingUntilItEnds)
{
    state().setProperty (IDs::bluetooth_overlay_visible, true, nullptr);
    build();
    ASSERT_EQ (view->getBankLoadingNotice(), nullptr);

    state().setProperty (bankLoadingTotal, 400, nullptr);
    state().setProperty (bankLoading, 0, nullptr);
    auto* notice = view->getBankLoadingNotice();
    ASSERT_NE (notice, nullptr);
    EXPECT_TRUE (notice->isVisible());
    EXPECT_EQ (notice->getBounds(), view->getLocalBounds());
    EXPECT_EQ (view->getIndexOfChildComponent (notice), view->getNumChildComponents() - 1);
    EXPECT_EQ (notice->getText(), "Loading presets: 0 of 400");

    // The same notice follows the load.
    state().setProperty (bankLoading, 100, nullptr);
    EXPECT_EQ (view->getBankLoadingNotice(), notice);
    EXPECT_EQ (notice->getText(), "Loading presets: 100 of 400");
    EXPECT_DOUBLE_EQ (notice->getProgress(), 0.25);
    writeTestArtefact ("main-view-loading-bank.png", view->createComponentSnapshot (view->getLocalBounds()));

    state().removeProperty (bankLoading, nullptr);
    EXPECT_EQ (view->getBankLoadingNotice(), nullptr);
    EXPECT_NE (dynamic_cast<BluetoothOverlay*> (view->getOverlay()), nullptr);
}

TEST_F (MainViewTest, BluetoothAlertsFollowTheStatus)
{
    struct Case
    {
        int status;
        const char* message;
        int links;
    };
    const Case cases[] = {
        {1, "Bluetooth seems to be turned off. Please turn Bluetooth on to connect Yuvo.", 0},
        {0,
         "No Bluetooth LE adapter found. Please make sure you have a compatible Bluetooth adapter installed "
         "and "
         "enabled.",
         1},
        {3, "No Bluetooth LE adapter found.", 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.status);
        state().setProperty (IDs::bluetooth_status, c.status, nullptr);
        build();
        EXPECT_TRUE (openAlerts().empty());
        ASSERT_TRUE (messageLoop::runUntil ([] { return !openAlerts().empty(); }));
        auto* alert = openAlerts().front();
        EXPECT_EQ (alert->getName(), "Bluetooth Not Enabled");
        EXPECT_TRUE (alert->getDescription().contains (c.message));
        EXPECT_EQ (alert->getNumCustomComponents(), c.links);
        EXPECT_EQ (alert->getNumButtons(), 1);
        view.reset();
        closeAlerts();
    }
    EXPECT_FALSE (bluetoothAlertContent (2).has_value());
}

TEST_F (MainViewTest, OneBluetoothAlertAtATimeClosedWhenPoweredOn)
{
    state().setProperty (IDs::bluetooth_status, 1, nullptr);
    build();
    ASSERT_TRUE (messageLoop::runUntil ([] { return !openAlerts().empty(); }));

    state().setProperty (IDs::bluetooth_status, 3, nullptr);
    pump();
    EXPECT_EQ (openAlerts().size(), 1u);

    state().setProperty (IDs::bluetooth_status, 2, nullptr);
    EXPECT_TRUE (messageLoop::runUntil ([] { return openAlerts().empty(); }));

    // Off again: a new alert.
    state().setProperty (IDs::bluetooth_status, 1, nullptr);
    EXPECT_TRUE (messageLoop::runUntil ([] { return openAlerts().size() == 1; }));
}

TEST_F (MainViewTest, StartUpWarningsDecideOnTheStateWhenTheyAreDue)
{
    // Powered on and the driver found within the first second: nothing to warn about.
    state().setProperty (IDs::bluetooth_status, 1, nullptr);
    state().removeProperty (IDs::virtual_midi_driver_version, nullptr);
    build();
    state().setProperty (IDs::bluetooth_status, 2, nullptr);
    state().setProperty (IDs::virtual_midi_driver_version, "1.0", nullptr);
    waitForStartUpWarnings();
    EXPECT_TRUE (openAlerts().empty());
}

TEST_F (MainViewTest, AMissingMidiDriverIsReportedForThisPlatform)
{
    state().removeProperty (IDs::virtual_midi_driver_version, nullptr);
    build();
    ASSERT_TRUE (messageLoop::runUntil ([] { return !openAlerts().empty(); }));
    auto* alert = openAlerts().front();
    EXPECT_EQ (alert->getName(), "MIDI Driver Error");
    EXPECT_TRUE (alert->getDescription().contains (
        "The virtual MIDI driver could not be loaded. MIDI input from Yuvo will be disabled. To solve the "
        "issue, "
        "please make sure the ALSA sequencer is available and restart the application."));
    EXPECT_EQ (alert->getNumCustomComponents(), 0);
}

// Both start-up warnings due at once: they show one after the other, each closed by its own button.
TEST_F (MainViewTest, StartUpAlertsShowOneAtATime)
{
    state().setProperty (IDs::bluetooth_status, 1, nullptr);
    state().removeProperty (IDs::virtual_midi_driver_version, nullptr);
    build();
    waitForStartUpWarnings();

    for (const auto* title : {"Bluetooth Not Enabled", "MIDI Driver Error"})
    {
        SCOPED_TRACE (title);
        ASSERT_TRUE (messageLoop::runUntil ([] { return openAlerts().size() == 1; }));
        pump();
        ASSERT_EQ (openAlerts().size(), 1u);
        auto* alert = openAlerts().front();
        EXPECT_EQ (alert->getName(), title);
        juce::TextButton* close = nullptr;
        for (auto* child : alert->getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child))
                close = button;
        ASSERT_NE (close, nullptr);
        close->triggerClick();
        ASSERT_TRUE (messageLoop::runUntil (
            [alert] { return openAlerts().empty() || openAlerts().front() != alert; }));
    }
    pump();
    EXPECT_TRUE (openAlerts().empty());
}

// When the program ends the warnings go at once, shown or still to come: none comes up as the one on
// screen is dismissed, nor falls due later.
TEST_F (MainViewTest, DroppedAlertsLeaveNoneToComeUp)
{
    for (const auto whileShown : {false, true})
    {
        SCOPED_TRACE (whileShown ? "dropped while the first is shown" : "dropped before they are due");
        state().setProperty (IDs::bluetooth_status, 1, nullptr);
        state().removeProperty (IDs::virtual_midi_driver_version, nullptr);
        build();
        if (whileShown)
        {
            ASSERT_TRUE (messageLoop::runUntil ([] { return openAlerts().size() == 1; }));
        }

        view->getAlerts().dropAll();
        waitForStartUpWarnings();
        EXPECT_TRUE (openAlerts().empty());
        view.reset();
    }
}

TEST_F (MainViewTest, LayoutFollowsTheSidebarWidth)
{
    state().setProperty (IDs::sidebar_visible, false, nullptr);
    build();
    EXPECT_EQ (view->getSidebarButton().getBounds(), juce::Rectangle<int> (6, 6, 33, 18));
    EXPECT_EQ (view->getSidebar().getBounds(), juce::Rectangle<int> (0, 30, 45, 640));
    EXPECT_EQ (view->getHeader().getBounds(), juce::Rectangle<int> (45, 0, 785, 65));
    EXPECT_EQ (view->getMappingListView().getBounds(), juce::Rectangle<int> (53, 73, 769, 559));
    EXPECT_EQ (view->getLogoButton().getBounds(), juce::Rectangle<int> (707, 636, 117, 38));
    EXPECT_EQ (view->getTooltipArea().getBounds(), juce::Rectangle<int> (53, 640, 660, 30));
    pump();
    writeTestArtefact ("main-view-collapsed.png", view->createComponentSnapshot (view->getLocalBounds()));

    state().setProperty (IDs::sidebar_visible, true, nullptr);
    EXPECT_EQ (view->getHeader().getX(), 264);
    EXPECT_EQ (view->getSidebar().getWidth(), 264);
    pump();
    writeTestArtefact ("main-view.png", view->createComponentSnapshot (view->getLocalBounds()));

    // Narrower than the sidebar: the sidebar takes it all and nothing has a negative size.
    for (const auto& bounds : {juce::Rectangle<int> (0, 0, 30, 20), juce::Rectangle<int> (0, 0, 0, 0)})
    {
        const auto layout = mainViewLayout (bounds, 264);
        EXPECT_EQ (layout.sidebar.getWidth(), bounds.getWidth());
        for (const auto& part : {layout.sidebarButton, layout.sidebar, layout.header, layout.logo,
                                 layout.tooltip, layout.mappingList})
        {
            EXPECT_GE (part.getWidth(), 0);
            EXPECT_GE (part.getHeight(), 0);
        }
    }
    view->setSize (30, 20);
    view->setSize (830, 670);
    EXPECT_EQ (view->getSidebar().getWidth(), 264);
}

TEST_F (MainViewTest, SidebarToggleIsUndoableAndClosesSettingsWithoutUndo)
{
    controller().setProperty (IDs::settings_visible, true, nullptr);
    build();
    processor.getModel().getUndoManager().clearUndoHistory();
    view->getSidebarButton().triggerClick();
    pump();
    EXPECT_FALSE ((bool) state()[IDs::sidebar_visible]);
    EXPECT_FALSE ((bool) controller()[IDs::settings_visible]);
    EXPECT_EQ (view->getSidebar().getWidth(), 45);

    controller().setProperty (IDs::settings_visible, true, nullptr);
    processor.getModel().getUndoManager().undo();
    EXPECT_TRUE ((bool) state()[IDs::sidebar_visible]);
    EXPECT_EQ (view->getSidebar().getWidth(), 264);
    EXPECT_FALSE ((bool) controller()[IDs::settings_visible]);
    EXPECT_FALSE (processor.getModel().getUndoManager().canUndo())
        << "closing the settings is no step of its own";
}

TEST_F (MainViewTest, EveryChangeOfTheCurrentPresetRebuildsHeaderAndGrid)
{
    build();
    struct Path
    {
        const char* what;
        std::function<void (MainViewTest&)> change;
        const char* shownName;
    };
    const Path paths[] = {
        {"bank selection", [] (MainViewTest& t) { t.bank.setProperty (IDs::selected_id, "b", nullptr); },
         "Beta"},
        {"slot selection",
         [] (MainViewTest& t) { t.controller().setProperty (IDs::selected, true, nullptr); }, "Beta"},
        {"editing a controller's bank",
         [] (MainViewTest& t) { t.controller().setProperty (IDs::editing, "STANDALONE", nullptr); }, "Own"},
        {"processor change", [] (MainViewTest& t) { t.processor.sendSynchronousChangeMessage(); }, "Own"},
        {"known plug-ins change",
         [] (MainViewTest& t)
         { t.processor.getPluginHost().getKnownPlugins().addType (TestPluginFormat::describe ("Delta")); },
         "Own"},
        {"controller bank reset",
         [] (MainViewTest& t)
         {
             resetToDefault (t.controller().getChildWithName (IDs::PRESET_BANK).getChild (0),
                             &t.processor.getModel().getUndoManager());
         },
         "New Preset"},
        {"selected controller removed",
         [] (MainViewTest& t) { t.state().getChildWithName (IDs::DEVICES).removeChild (0, nullptr); },
         "Beta"},
    };

    for (const auto& path : paths)
    {
        SCOPED_TRACE (path.what);
        const auto* oldHeader = &view->getHeader();
        const auto* oldGrid = &view->getMappingListView();
        path.change (*this);
        pump();
        EXPECT_NE (&view->getHeader(), oldHeader);
        EXPECT_NE (&view->getMappingListView(), oldGrid);
        EXPECT_EQ (view->getHeader().getNameLabel().getText(), path.shownName);
        EXPECT_TRUE (view->getHeader().getBounds().getWidth() > 0);
        EXPECT_EQ (view->getIndexOfChildComponent (&view->getHeader()), 0);
    }
}

TEST_F (MainViewTest, GridShowsAnEditorPerMappingOfTheCurrentPresetWithinTheVisibleWidth)
{
    auto beta = bank.getChild (1);
    for (const auto kind : {16, 21})
        beta.appendChild (createDefaultMapping (kind), nullptr);
    bank.setProperty (IDs::selected_id, "b", nullptr);
    build();

    auto& gridView = view->getMappingListView();
    const auto& cells = gridView.getMappingList().getViews();
    ASSERT_EQ (cells.size(), 3);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ (cells[i]->getComponentID(), beta.getChild (i)[IDs::id].toString());

    // The cells wrap within the width beside the scroll bar, at least two rows high.
    const auto& viewport = gridView.getViewport();
    EXPECT_LE (gridView.getMappingList().getWidth(), viewport.getWidth() - viewport.getScrollBarThickness());
    EXPECT_GE (gridView.getMappingList().getHeight(), 2 * 270);
}

TEST (TooltipStep, ShowsAfterTheDelayReplacesAtOnceHidesAndReshowsWithinHalfASecond)
{
    juce::Component a, b, untipped;
    struct Tick
    {
        juce::uint32 now;
        const juce::Component* component;
        const char* tip;
        juce::Point<float> position;
        bool visible;
        const char* text;
    };
    const Tick ticks[] = {
        {1000, &a, "a", {}, false, ""},       // a new tip waits
        {1040, &a, "a", {}, false, ""},       // not 50 ms yet
        {1060, &a, "a", {}, true, "a"},       // rested long enough
        {1100, &b, "b", {}, true, "b"},       // another tip replaces at once
        {1200, nullptr, "", {}, false, ""},   // no component: hidden
        {1300, &a, "a", {}, true, "a"},       // within 500 ms of hiding: at once
        {1400, &untipped, "", {}, false, ""}, // an empty tip hides
        {2000, &a, "a", {}, false, ""},       // 600 ms later: the delay again
        {2060, &a, "a", {}, true, "a"},
        {2100, nullptr, "", {}, false, ""},
        {2700, &a, "a", {}, false, ""},
        {2740, &a, "a", {30.0f, 0.0f}, false, ""}, // moving far restarts the wait
        {2760, &a, "a", {30.0f, 0.0f}, false, ""},
        {2800, &a, "a", {30.0f, 0.0f}, true, "a"},
    };

    TooltipMemory memory;
    for (const auto& tick : ticks)
    {
        memory = tooltipStep (memory, tick.now, tick.component, tick.tip, tick.position, 50);
        EXPECT_EQ (memory.visible, tick.visible) << tick.now;
        EXPECT_EQ (memory.text, tick.text) << tick.now;
    }
}

TEST (TooltipArea, TicksOnTheInjectedClock)
{
    juce::uint32 now = 5000;
    MainView::TooltipArea strip (nullptr, 50, [&now] { return now; });
    juce::TextButton button;
    button.setTooltip ("Open plugin window");

    strip.update (&button, {});
    EXPECT_FALSE (strip.isVisible());
    now += 51;
    strip.update (&button, {});
    EXPECT_TRUE (strip.isVisible());
    EXPECT_EQ (strip.getText(), "Open plugin window");
    strip.update (nullptr, {});
    EXPECT_FALSE (strip.isVisible());
}

TEST (TooltipArea, TicksOnlyWhileTheMouseMovesOverItsWindow)
{
    // The parent is on no screen, so the mouse is never over it.
    juce::Component window;
    window.setSize (300, 200);
    MainView::TooltipArea strip (&window, 50);
    EXPECT_FALSE (strip.isTicking()) << "the strip rests until the mouse comes";

    strip.mouseMove (mouseEventAt (window, {10.0f, 10.0f}));
    EXPECT_TRUE (strip.isTicking());
    EXPECT_TRUE (messageLoop::runUntil ([&strip] { return !strip.isTicking(); }))
        << "with the mouse away and no tip shown, it rests again";
}

TEST_F (MainViewTest, TheTipIsTheComponentsOwnElseItsNearestTippedParents)
{
    juce::Component plain;
    juce::TextButton tipped, emptyTipped, child, grandChild;
    tipped.setTooltip ("Parent tip");
    child.setTooltip ("Own tip");
    tipped.addChildComponent (emptyTipped);
    emptyTipped.addChildComponent (grandChild);
    tipped.addChildComponent (child);
    tipped.addChildComponent (plain);

    EXPECT_EQ (getTipFor (child), "Own tip");
    EXPECT_EQ (getTipFor (plain), "Parent tip");
    EXPECT_EQ (getTipFor (emptyTipped), "Parent tip");
    // The nearest parent with tooltips decides, even with an empty one.
    EXPECT_EQ (getTipFor (grandChild), "");

    juce::Component dialog;
    dialog.enterModalState (false);
    EXPECT_EQ (getTipFor (child), "");
    dialog.exitModalState (0);
    pump();
}

// A controller whose own bank is empty: its page names that bank, offers no mapping to add to a
// preset that is not there, and "+" adds to that bank; undoing it leaves the application's bank
// with its current preset.
TEST_F (MainViewTest, AControllersEmptyBankIsItsOwnPageAndUndoKeepsTheApplicationsPreset)
{
    auto own = controller().getChildWithName (IDs::PRESET_BANK);
    own.removeAllChildren (nullptr);
    own.removeProperty (IDs::selected_id, nullptr);
    build();
    controller().setProperty (IDs::selected, true, nullptr);
    controller().setProperty (IDs::editing, "STANDALONE", nullptr);
    pump();

    ASSERT_FALSE (processor.getCurrentPreset().isValid());
    auto& header = view->getHeader();
    EXPECT_EQ (header.getNameLabel().getText(), "Standalone preset bank (no presets yet)");
    EXPECT_FALSE (header.getActivateByDefaultButton().isVisible());
    EXPECT_FALSE (header.getMovementModeButton().isVisible());
    EXPECT_EQ (view->getMappingListView().getViewport().getViewedComponent(), nullptr);
    EXPECT_EQ (view->getSidebar().getPresetTree().getBank(), own);
    writeTestArtefact ("main-view-empty-controller-bank.png",
                       view->createComponentSnapshot (view->getLocalBounds()));

    processor.getModel().getUndoManager().beginNewTransaction();
    view->getSidebar().getNewPresetButton().triggerClick();
    pump();
    ASSERT_EQ (own.getNumChildren(), 1);
    EXPECT_EQ (processor.getCurrentPreset(), own.getChild (0));
    EXPECT_EQ (view->getHeader().getNameLabel().getText(), "New Preset");

    processor.getModel().getUndoManager().undo();
    pump();
    EXPECT_EQ (bank.getNumChildren(), 2);
    EXPECT_EQ (bank[IDs::selected_id].toString(), "a");

    // Back in the application's bank, its preset is current again.
    controller().removeProperty (IDs::editing, nullptr);
    pump();
    EXPECT_EQ (processor.getCurrentPreset(), bank.getChild (0));
    EXPECT_EQ (view->getHeader().getNameLabel().getText(), "Alpha");

    // A preset added there is current until the addition is undone, and then the one before is.
    processor.getModel().getUndoManager().beginNewTransaction();
    view->getSidebar().getNewPresetButton().triggerClick();
    pump();
    ASSERT_EQ (bank.getNumChildren(), 3);
    EXPECT_EQ (processor.getCurrentPreset(), bank.getChild (2));
    processor.getModel().getUndoManager().undo();
    pump();
    EXPECT_EQ (processor.getCurrentPreset(), bank.getChild (0));
}

TEST_F (MainViewTest, TabReachesTheControlsInReadingOrderAndMarksThem)
{
    buildInWindow();
    auto& sidebar = view->getSidebar();
    auto& header = view->getHeader();
    const auto controls = ReadingOrder (*view, nullptr).getAllComponents (view.get());
    const auto at = [&controls] (const juce::Component* c)
    { return (int) std::distance (controls.begin(), std::find (controls.begin(), controls.end(), c)); };

    // The left column from the top, the header from the left, the grid, and the logo last.
    const std::vector<const juce::Component*> expected{&view->getSidebarButton(),
                                                       slotRow (0),
                                                       slotRow (1),
                                                       &sidebar.getBankName(),
                                                       &sidebar.getNewPresetButton(),
                                                       &sidebar.getLoadButton(),
                                                       &sidebar.getSaveButton(),
                                                       &sidebar.getPresetTree().getTreeView(),
                                                       &presetRow (0)->getDeleteButton(),
                                                       &header.getNameLabel(),
                                                       &header.getPluginChooser(),
                                                       &header.getPluginWindowButton(),
                                                       &header.getMovementModeButton(),
                                                       &view->getLogoButton()};
    for (std::size_t i = 1; i < expected.size(); ++i)
        EXPECT_LT (at (expected[i - 1]), at (expected[i])) << "control " << i;
    EXPECT_EQ (at (expected.back()), (int) controls.size() - 1);
    EXPECT_EQ (at (&sidebar.getDeviceTree().getTreeView()), (int) controls.size())
        << "the slot tree would take the arrow keys from the preset shortcuts";
    for (const auto* control : controls)
        EXPECT_EQ (dynamic_cast<const juce::Label*> (control) == nullptr ||
                       control == &header.getNameLabel() || control == &sidebar.getBankName(),
                   true)
            << "a preset row is one stop, not its name and cross";
    EXPECT_EQ (at (&presetRow (1)->getDeleteButton()), (int) controls.size())
        << "only the current preset's remove button is shown, and reached";

    // From the window, Tab enters at the first control; each Tab goes on to the next, round the end.
    EXPECT_FALSE (KestrovaLookAndFeel::areFocusMarksShown (*view));
    ASSERT_TRUE (view->focusFirstControl (true));
    EXPECT_TRUE (view->getSidebarButton().hasKeyboardFocus (false));
    EXPECT_TRUE (KestrovaLookAndFeel::areFocusMarksShown (view->getSidebarButton()));
    for (std::size_t i = 1; i <= controls.size(); ++i)
    {
        tab();
        EXPECT_TRUE (controls[i % controls.size()]->hasKeyboardFocus (false)) << i;
    }
    EXPECT_FALSE (sidebar.getBankName().isBeingEdited()) << "the next keys typed would rename the bank";
    tab (false);
    EXPECT_TRUE (controls.back()->hasKeyboardFocus (true));

    for (auto i = 0; i < 3; ++i)
        tab();
    pump();
    writeTestArtefact ("main-view-focus.png", window->createComponentSnapshot (window->getLocalBounds()));

    // A mouse press hides the mark.
    view->mouseDown (makeClick (*view));
    EXPECT_FALSE (KestrovaLookAndFeel::areFocusMarksShown (view->getSidebarButton()));
}

TEST_F (MainViewTest, AnOverlayTakesTheKeysUntilEscapeClosesItAndGivesThemBack)
{
    buildInWindow();
    auto& load = view->getSidebar().getLoadButton();
    load.grabKeyboardFocus();
    ASSERT_TRUE (load.hasKeyboardFocus (false));

    state().setProperty (IDs::bluetooth_overlay_visible, true, nullptr);
    auto* overlay = view->getOverlay();
    ASSERT_NE (overlay, nullptr);
    EXPECT_TRUE (overlay->isParentOf (juce::Component::getCurrentlyFocusedComponent()))
        << "Space must not press a control hidden under the overlay";
    for (auto i = 0; i < 5; ++i)
    {
        tab();
        EXPECT_TRUE (overlay->isParentOf (juce::Component::getCurrentlyFocusedComponent())) << i;
    }

    EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE ((bool) state()[IDs::bluetooth_overlay_visible]);
    EXPECT_EQ (view->getOverlay(), nullptr);
    EXPECT_TRUE (load.hasKeyboardFocus (false)) << "the focus is back where it was";

    // The consent question is refused by Escape: nothing is collected without a yes.
    state().removeProperty (IDs::analytics_enabled, nullptr);
    ASSERT_NE (view->getOverlay(), nullptr);
    EXPECT_TRUE (view->closeOverlay());
    EXPECT_FALSE ((bool) state()[IDs::analytics_enabled]);
    EXPECT_TRUE (state().hasProperty (IDs::analytics_enabled));
    EXPECT_EQ (view->getOverlay(), nullptr);
}

TEST_F (MainViewTest, SpaceAndReturnPressTheFocusedControlAndTheArrowsStayShortcuts)
{
    buildInWindow();

    // A button.
    const auto sidebarShown = (bool) state()[IDs::sidebar_visible];
    view->getSidebarButton().grabKeyboardFocus();
    EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::spaceKey)));
    pump();
    EXPECT_NE ((bool) state()[IDs::sidebar_visible], sidebarShown);

    // An empty slot offers the devices to connect.
    slotRow (1)->grabKeyboardFocus();
    EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_TRUE ((bool) state()[IDs::bluetooth_overlay_visible]);
    EXPECT_TRUE (view->closeOverlay());

    // The plug-in chooser leaves the arrow keys to the preset shortcuts, and opens on Space. (The
    // header is built anew for every preset, as the slot's selection just did.)
    auto& chooser = view->getHeader().getPluginChooser();
    chooser.grabKeyboardFocus();
    const auto chosen = chooser.getSelectedId();
    for (const auto key : {juce::KeyPress::downKey, juce::KeyPress::upKey})
        EXPECT_FALSE (press (juce::KeyPress (key)));
    EXPECT_EQ (chooser.getSelectedId(), chosen);
    EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_TRUE (chooser.isPopupActive());
    juce::PopupMenu::dismissAllActiveMenus();
    pump();

    // The title opens its editor on Return; Escape leaves it without change.
    auto& name = view->getHeader().getNameLabel();
    name.grabKeyboardFocus();
    EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::returnKey)));
    auto* editor = name.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    editor->setText ("Typed", false);
    EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::escapeKey)));
    pump();
    EXPECT_FALSE (name.isBeingEdited());
    EXPECT_EQ (name.getText(), "Alpha");
    EXPECT_EQ (bank.getChild (0)[IDs::custom_preset_name].toString(), "Alpha");

    // The preset list renames its current preset on Return.
    auto& list = view->getSidebar().getPresetTree().getTreeView();
    list.grabKeyboardFocus();
    EXPECT_FALSE (press (juce::KeyPress (juce::KeyPress::downKey))) << "the arrows are the shortcuts'";
    EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::returnKey)));
    auto* row = dynamic_cast<Preset::ContentComponent*> (
        list.getItemComponent (list.getRootItem()->getSubItem (0))->getChildComponent (0));
    ASSERT_NE (row, nullptr);
    EXPECT_TRUE (row->getNameLabel().isBeingEdited());
}

TEST_F (MainViewTest, NamesOpenTheirEditorOnlyOnAKeyAndTheCurrentPresetIsRemovedFromTheKeyboard)
{
    buildInWindow();

    // Reached without typing, the bank's name opens its editor on F2 or Return.
    auto& bankName = view->getSidebar().getBankName();
    for (const auto key : {juce::KeyPress::F2Key, juce::KeyPress::returnKey})
    {
        SCOPED_TRACE (key);
        bankName.grabKeyboardFocus();
        EXPECT_FALSE (bankName.isBeingEdited());
        EXPECT_TRUE (press (juce::KeyPress (key)));
        EXPECT_TRUE (bankName.isBeingEdited());
        bankName.hideEditor (true);
    }

    // The shown remove button removes the current preset, and the list keeps the focus.
    auto* row = presetRow (0);
    ASSERT_NE (row, nullptr);
    auto& remove = row->getDeleteButton();
    remove.grabKeyboardFocus();
    ASSERT_TRUE (remove.hasKeyboardFocus (false));
    EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::spaceKey)));
    pump();
    ASSERT_EQ (bank.getNumChildren(), 1);
    EXPECT_EQ (bank.getChild (0)[IDs::id].toString(), "b");
    EXPECT_TRUE (view->getSidebar().getPresetTree().getTreeView().hasKeyboardFocus (false));
}

TEST_F (MainViewTest, AKindChosenFromTheKeyboardShowsItsButtonsAndTheNewMappingKeepsTheFocus)
{
    buildInWindow();
    const auto& cells = view->getMappingListView().getMappingList().getViews();
    ASSERT_EQ (cells.size(), 1);
    auto* addCell = dynamic_cast<MappingViewEmpty*> (cells[0]);
    ASSERT_NE (addCell, nullptr);
    ASSERT_TRUE (addCell->getOverlay().isVisible());

    // The cover would hide the focused kind and its mark.
    const auto controls = ReadingOrder (*view, nullptr).getAllComponents (view.get());
    const auto kind = std::find_if (controls.begin(), controls.end(),
                                    [addCell] (auto* c) { return addCell->isParentOf (c); });
    ASSERT_NE (kind, controls.end());
    EXPECT_EQ (std::count_if (controls.begin(), controls.end(),
                              [addCell] (auto* c) { return addCell->isParentOf (c); }),
               (long) addCell->getButtons().size())
        << "one stop per kind";
    (*kind)->grabKeyboardFocus();
    EXPECT_FALSE (addCell->getOverlay().isVisible());
    view->getSidebarButton().grabKeyboardFocus();
    EXPECT_TRUE (addCell->getOverlay().isVisible());

    (*kind)->grabKeyboardFocus();
    EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::spaceKey)));
    pump();
    ASSERT_EQ (getChildrenOfType (bank.getChild (0), IDs::MAPPING).size(), 1u);
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    ASSERT_NE (focused, nullptr);
    EXPECT_TRUE (cells[0]->isParentOf (focused)) << "the new mapping has the focus";
}
