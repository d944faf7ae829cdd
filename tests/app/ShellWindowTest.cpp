#include "app/StandaloneFilterWindow.h"
#include "core/IdentifiersBluetooth.h"
#include "core/IdentifiersModel.h"
#include "hosting/PluginWindowComponent.h"
#include "processor/KestrovaAudioProcessor.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/app/ShellDesktop.h"
#include "tests/support/MessageLoopWaits.h"
#include "tests/support/ServerWindows.h"
#include "tests/support/TestArtefacts.h"
#include "ui/KestrovaEditor.h"
#include "ui/views/HeaderRules.h"
#include "ui/views/HeaderView.h"
#include "ui/views/MainView.h"
#include "ui/views/MappingListView.h"
#include "ui/views/ReadingOrder.h"

#include <gtest/gtest.h>

namespace
{
juce::ValueTree findFirst (const juce::ValueTree& tree, const juce::Identifier& type)
{
    for (const auto& child : tree)
    {
        if (child.hasType (type))
            return child;
        if (auto found = findFirst (child, type); found.isValid())
            return found;
    }
    return {};
}

bool isMenuItemEnabled (const juce::PopupMenu& menu, int itemID)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().itemID == itemID)
            return it.getItem().isEnabled;
    return false;
}

bool isMenuItemTicked (const juce::PopupMenu& menu, int itemID)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().itemID == itemID)
            return it.getItem().isTicked;
    return false;
}

} // namespace

TEST_F (MainWindow, TakesItsBoundsFromTheSettingsWithinTheResizeLimitsAndTheScreen)
{
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;

    struct Case
    {
        std::optional<juce::Rectangle<int>> saved;
        juce::Rectangle<int> expected; // its position only when not centred
        bool centred;
    };
    // A window beyond the screen's edge, or larger than the screen, comes back onto it.
    for (const auto& c : {Case{std::nullopt, {0, 0, 830, 670}, true},
                          Case{juce::Rectangle<int> (10, 20, 700, 500), {10, 20, 700, 500}, false},
                          Case{juce::Rectangle<int> (-100, 50, 700, 500), {0, 0, 700, 500}, true},
                          Case{juce::Rectangle<int> (10, 20, 300, 200), {10, 20, 555, 415}, false},
                          Case{juce::Rectangle<int> (screen.getRight() - 100, 20, 700, 500),
                               {screen.getRight() - 700, 20, 700, 500},
                               false},
                          Case{juce::Rectangle<int> (10, 20, 3000, 2500), screen, false}})
    {
        settings->clear();
        if (c.saved.has_value())
        {
            settings->setValue ("windowX", c.saved->getX());
            settings->setValue ("windowY", c.saved->getY());
            settings->setValue ("windowW", c.saved->getWidth());
            settings->setValue ("windowH", c.saved->getHeight());
        }

        const auto bounds = open().getBounds();
        if (c.centred)
        {
            EXPECT_EQ (bounds.getWidth(), c.expected.getWidth());
            EXPECT_EQ (bounds.getHeight(), c.expected.getHeight());
            EXPECT_LE (bounds.getCentre().getDistanceFrom (screen.getCentre()), 1);
        }
        else
        {
            EXPECT_EQ (bounds, c.expected);
        }

        window.reset();
        EXPECT_EQ (settings->getIntValue ("windowW"), bounds.getWidth());
        EXPECT_EQ (settings->getIntValue ("windowH"), bounds.getHeight());
        EXPECT_EQ (settings->getIntValue ("windowX"), bounds.getX());
        EXPECT_EQ (settings->getIntValue ("windowY"), bounds.getY());
    }
}

TEST_F (MainWindow, ShortcutsAreOffWhileAKeyIsBeingLearnt)
{
    auto& mainWindow = open();
    auto& model = processor();
    auto* keys = mainWindow.commandManager.getKeyMappings();
    const juce::KeyPress undoKey ('z', juce::ModifierKeys::commandModifier, 0);

    model.getModel().getUndoManager().beginNewTransaction();
    model.getModel().getState().setProperty ("shell_test_value", 1, &model.getModel().getUndoManager());
    model.getModel().getUndoManager().beginNewTransaction();

    auto mapping = findFirst (model.getModel().getState(), IDs::MAPPING);
    ASSERT_TRUE (mapping.isValid());
    mapping.setProperty (IDs::key_learn, true, nullptr);

    EXPECT_FALSE (keys->keyPressed (undoKey, &mainWindow));
    EXPECT_FALSE (mainWindow.commandManager.invokeDirectly (StandaloneFilterWindow::undo, false));
    EXPECT_EQ (model.getModel().getState()["shell_test_value"], juce::var (1));
    const auto menu = mainWindow.getMenuForIndex (0, "Menu");
    EXPECT_FALSE (isMenuItemEnabled (menu, StandaloneFilterWindow::save));
    EXPECT_FALSE (isMenuItemEnabled (menu, StandaloneFilterWindow::undo));

    mapping.removeProperty (IDs::key_learn, nullptr);

    EXPECT_TRUE (keys->keyPressed (undoKey, &mainWindow));
    EXPECT_FALSE (model.getModel().getState().hasProperty ("shell_test_value"));
    EXPECT_TRUE (isMenuItemEnabled (mainWindow.getMenuForIndex (0, "Menu"), StandaloneFilterWindow::save));
}

TEST_F (MainWindow, DigitKeysOfBothRowsSelectPresetsFromZero)
{
    struct Case
    {
        int keyCode, index;
    };
    for (const auto& c : {Case{'1', 0}, Case{'5', 4}, Case{'9', 8}, Case{juce::KeyPress::numberPad1, 0},
                          Case{juce::KeyPress::numberPad9, 8}})
        EXPECT_EQ (StandaloneFilterWindow::getPresetIndexForKey (juce::KeyPress (c.keyCode)), c.index)
            << c.keyCode;

    auto& mainWindow = open();
    juce::ApplicationCommandInfo info (StandaloneFilterWindow::selectPreset);
    mainWindow.getCommandInfo (StandaloneFilterWindow::selectPreset, info);
    EXPECT_EQ (info.defaultKeypresses.size(), 18);
}

TEST_F (MainWindow, DigitKeysBeyondTheBankKeepTheSelectedPreset)
{
    auto& mainWindow = open();
    auto bank = processor().getCurrentPresetBank();
    while (bank.getNumChildren() > 2)
        bank.removeChild (bank.getNumChildren() - 1, nullptr);
    bank.setProperty (IDs::selected_id, bank.getChild (0)[IDs::id], nullptr);

    const auto press = [&] (int keyCode)
    {
        StandaloneFilterWindow::InvocationInfo info (StandaloneFilterWindow::selectPreset);
        info.keyPress = juce::KeyPress (keyCode);
        EXPECT_TRUE (mainWindow.perform (info));
        // The key posts its choice to the processor; read once that message has been handled.
        EXPECT_TRUE (messageLoop::deliverPosted());
        return bank[IDs::selected_id].toString();
    };

    EXPECT_EQ (press ('2'), bank.getChild (1)[IDs::id].toString());
    EXPECT_EQ (press ('5'), bank.getChild (1)[IDs::id].toString());
    EXPECT_EQ (press (juce::KeyPress::numberPad1), bank.getChild (0)[IDs::id].toString());
}

TEST_F (MainWindow, MenuItemsOpenOneWindowEachAndToggleAlwaysOnTop)
{
    auto& mainWindow = open();

    mainWindow.handleMenuResult (StandaloneFilterWindow::scanForPlugins);
    auto* pluginList = mainWindow.pluginListWindow.get();
    ASSERT_NE (pluginList, nullptr);
    mainWindow.handleMenuResult (StandaloneFilterWindow::scanForPlugins);
    EXPECT_EQ (mainWindow.pluginListWindow.get(), pluginList);
    EXPECT_EQ (pluginList->getName(), "Available Plugins");

    mainWindow.handleMenuResult (StandaloneFilterWindow::about);
    auto* about = mainWindow.aboutWindow.getComponent();
    ASSERT_NE (about, nullptr);
    mainWindow.handleMenuResult (StandaloneFilterWindow::about);
    EXPECT_EQ (mainWindow.aboutWindow.getComponent(), about);

    for (const auto expected : {true, false})
    {
        mainWindow.handleMenuResult (StandaloneFilterWindow::alwaysOnTop);
        EXPECT_EQ (settings->getBoolValue ("alwaysOnTop"), expected);
        EXPECT_EQ (mainWindow.isAlwaysOnTop(), expected);
        EXPECT_EQ (
            isMenuItemTicked (mainWindow.getMenuForIndex (0, "Menu"), StandaloneFilterWindow::alwaysOnTop),
            expected);
    }

    // Both windows are still open when the main window goes: the plug-in list must not outlive
    // the processor whose list it shows.
    window.reset();
    EXPECT_TRUE (settings->containsKey ("windowX"));
}

TEST_F (MainWindow, AlwaysOnTopKeepsTheWindowWhereItIs)
{
    // Switching makes a new native window, which the window manager frames afresh.
    settings->setValue ("windowX", 100);
    settings->setValue ("windowY", 120);
    settings->setValue ("windowW", 700);
    settings->setValue ("windowH", 500);
    auto& mainWindow = open();
    mainWindow.setVisible (true);
    const juce::Point<int> origin (100, 120);
    ASSERT_TRUE (messageLoop::runUntil ([&] { return originOnServer (mainWindow) == origin; }));

    for (const auto expected : {true, false})
    {
        mainWindow.handleMenuResult (StandaloneFilterWindow::alwaysOnTop);
        ASSERT_EQ (mainWindow.isAlwaysOnTop(), expected);
        ASSERT_TRUE (waitForTheWindowManager());
        // The window learns where the window manager put it only from the notice that follows.
        EXPECT_TRUE (messageLoop::runUntil (
            [&]
            {
                return originOnServer (mainWindow) == origin &&
                       mainWindow.getBounds() == juce::Rectangle<int> (100, 120, 700, 500);
            }))
            << originOnServer (mainWindow).toString() << " / " << mainWindow.getBounds().toString();
    }
}

TEST_F (MainWindow, CommandsReachTheModel)
{
    auto& mainWindow = open();

    EXPECT_TRUE (
        mainWindow.commandManager.invokeDirectly (StandaloneFilterWindow::connectBluetoothDevice, false));
    EXPECT_TRUE (static_cast<bool> (processor().getModel().getState()[IDs::bluetooth_overlay_visible]));

    juce::Array<juce::CommandID> commands;
    mainWindow.getAllCommands (commands);
    EXPECT_EQ (commands, juce::Array<juce::CommandID> ({1, 2, 3, 4, 5, 6, 9, 10, 11, 15}));

    const auto menu = mainWindow.getMenuForIndex (0, "Menu");
    juce::StringArray texts;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        texts.add (it.getItem().isSeparator ? "-" : it.getItem().text);
    EXPECT_EQ (
        texts.joinIntoString ("|"),
        "Audio/MIDI Settings...|Connect Bluetooth Device|Scan for plugins|Undo|Redo|Save|New Preset Bank|"
        "Always on top|Help|-|Load Default Preset Bank|-|About|-|Quit");
}

TEST_F (MainWindow, OctaveKeysStayWithinTheKeyboard)
{
    open();
    auto* content =
        dynamic_cast<StandaloneFilterWindow::MainContentComponent*> (window->getContentComponent());
    ASSERT_NE (content, nullptr);
    EXPECT_NE (content->getEditor(), nullptr);

    for (auto i = 0; i < 6; ++i)
        content->keyPressed (juce::KeyPress ('z'));
    EXPECT_EQ (content->getOctave(), 0);

    for (auto i = 0; i < 12; ++i)
        content->keyPressed (juce::KeyPress ('x'));
    EXPECT_EQ (content->getOctave(), 10);
}

TEST_F (MainWindow, KeysAPluginWindowLeavesPlayInTheMainWindow)
{
    open();
    auto* content =
        dynamic_cast<StandaloneFilterWindow::MainContentComponent*> (window->getContentComponent());
    ASSERT_NE (content, nullptr);
    ASSERT_EQ (juce::TopLevelWindow::getTopLevelWindow (0), window.get());
    const auto octave = content->getOctave();

    juce::AudioProcessorGraph plugin;
    PluginWindow::WindowComponent pluginContent (new juce::GenericAudioProcessorEditor (plugin),
                                                 juce::ValueTree (IDs::PRESET));
    // Xvfb has no focus rules: the key is handed to the content as the framework would.
    EXPECT_TRUE (pluginContent.keyPressed (juce::KeyPress ('x')));
    EXPECT_EQ (content->getOctave(), octave + 1);
}

TEST_F (MainWindow, NamesItselfInTheStandardAndTheOlderTitleProperty)
{
    auto& mainWindow = open();
    mainWindow.setVisible (true);
    messageLoop::deliverPosted();
    const auto titles = titlesOnServer (mainWindow);
    EXPECT_EQ (titles.first, "Shell Window Test");
    EXPECT_EQ (titles.second, "Shell Window Test");

    // Switching always-on-top makes a new native window, which is named afresh.
    mainWindow.handleMenuResult (StandaloneFilterWindow::alwaysOnTop);
    messageLoop::deliverPosted();
    EXPECT_EQ (titlesOnServer (mainWindow).first, "Shell Window Test");
}

TEST_F (MainWindow, KeepsNoWindowOrTimerForWhatItDoesNotShow)
{
    open().setVisible (true);
    messageLoop::deliverPosted();
    auto* content =
        dynamic_cast<StandaloneFilterWindow::MainContentComponent*> (window->getContentComponent());
    ASSERT_NE (content, nullptr);

    EXPECT_FALSE (content->hiddenKeyboardTimer().isTimerRunning()) << "the keyboard is never drawn";
    auto* editor = dynamic_cast<KestrovaEditor*> (content->getEditor());
    ASSERT_NE (editor, nullptr);
    EXPECT_FALSE (editor->getMainView().getHeader().getMidiControl().getPopup().isOnDesktop())
        << "the MIDI popup is a window only while it shows";
}

TEST_F (MainWindow, TheKeyboardEntersTheControlsKeepsTheShortcutsAndOpensTheMenu)
{
    openForTheKeyboard();
    if (HasFatalFailure())
        return;
    auto& mainWindow = *window;
    auto* peer = mainWindow.getPeer();
    ASSERT_NE (peer, nullptr);
    auto* content = mainWindow.getContentComponent();
    const auto focused = [] { return juce::Component::getCurrentlyFocusedComponent(); };

    // With no control focused a Tab enters the view, at its first control or, backwards, its last.
    mainWindow.grabKeyboardFocus();
    EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress (juce::KeyPress::tabKey)));
    ASSERT_NE (focused(), nullptr);
    EXPECT_TRUE (content->isParentOf (focused()));
    const auto* first = focused();
    mainWindow.grabKeyboardFocus();
    EXPECT_TRUE (
        peer->handleKeyPress (juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_TRUE (content->isParentOf (focused()));
    EXPECT_NE (focused(), first);
    EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress (juce::KeyPress::tabKey)));
    EXPECT_EQ (focused(), first) << "the way goes round";

    // The preset shortcuts work while a control has the focus.
    auto bank = processor().getCurrentPresetBank();
    bank.setProperty (IDs::selected_id, bank.getChild (0)[IDs::id], nullptr);
    EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_TRUE (
        messageLoop::runUntil ([&] { return bank[IDs::selected_id] == bank.getChild (1)[IDs::id]; }));

    // F10 opens the menu, whose keys then choose.
    EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress (juce::KeyPress::F10Key)));
    EXPECT_TRUE (messageLoop::runUntil ([] { return juce::PopupMenu::dismissAllActiveMenus(); }));
}

// Escape and the next F10 can come from the server together, before the menu bar has heard that its
// menu closed: the F10 still opens the menu again.
TEST_F (MainWindow, F10OpensTheMenuAgainRightAfterEscapeClosesIt)
{
    openForTheKeyboard();
    if (HasFatalFailure())
        return;
    auto* peer = window->getPeer();
    ASSERT_NE (peer, nullptr);
    const auto f10 = juce::KeyPress (juce::KeyPress::F10Key);

    EXPECT_TRUE (peer->handleKeyPress (f10));
    for (auto round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        ASSERT_TRUE (
            messageLoop::runUntil ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; }));
        juce::Component::SafePointer<juce::Component> menu (juce::Component::getCurrentlyModalComponent());
        ASSERT_NE (menu->getPeer(), nullptr);
        EXPECT_TRUE (menu->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey)));
        EXPECT_TRUE (peer->handleKeyPress (f10));

        ASSERT_TRUE (messageLoop::runUntil ([&] { return menu == nullptr; }));
        messageLoop::deliverPosted (2);
        auto* reopened = juce::Component::getCurrentlyModalComponent();
        ASSERT_NE (reopened, nullptr) << "no menu after F10";
        EXPECT_TRUE (reopened->isShowing());
    }
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    messageLoop::deliverPosted (2);
}

// Whatever control has the focus, Down is the next preset: a list, a slider or the scrolled grid
// around a mapping would otherwise take it.
TEST_F (MainWindow, DownSelectsTheNextPresetWhicheverControlHasTheFocus)
{
    openForTheKeyboard();
    if (HasFatalFailure())
        return;
    auto& mainWindow = *window;
    // Low enough that the grid scrolls.
    mainWindow.setSize (StandaloneFilterWindow::defaultWidth, 480);
    messageLoop::deliverPosted();
    auto* peer = mainWindow.getPeer();
    ASSERT_NE (peer, nullptr);
    auto bank = processor().getCurrentPresetBank();
    const auto selectFirst = [&]
    {
        bank.setProperty (IDs::selected_id, bank.getChild (0)[IDs::id], nullptr);
        messageLoop::deliverPosted (2);
    };
    selectFirst();
    ASSERT_TRUE (mainView().getMappingListView().getViewport().isVerticalScrollBarShown());

    const auto controls = [this]
    { return ReadingOrder (mainView(), nullptr).getAllComponents (&mainView()); };
    std::vector<std::string> kinds;
    for (auto* control : controls())
        if (const std::string kind = typeid (*control).name();
            std::find (kinds.begin(), kinds.end(), kind) == kinds.end())
            kinds.push_back (kind);
    const auto& grid = mainView().getMappingListView();
    const auto all = controls();
    ASSERT_TRUE (std::any_of (all.begin(), all.end(), [&grid] (auto* c) { return grid.isParentOf (c); }))
        << "the mapping editors' controls are among them";

    for (const auto& kind : kinds)
    {
        SCOPED_TRACE (kind);
        selectFirst();
        const auto all = controls();
        const auto control =
            std::find_if (all.begin(), all.end(), [&kind] (auto* c) { return typeid (*c).name() == kind; });
        ASSERT_NE (control, all.end());
        (*control)->grabKeyboardFocus();
        messageLoop::deliverPosted();
        ASSERT_TRUE ((*control)->hasKeyboardFocus (false));

        EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress (juce::KeyPress::downKey)));
        EXPECT_TRUE (
            messageLoop::runUntil ([&] { return bank[IDs::selected_id] == bank.getChild (1)[IDs::id]; }));
    }
}

// At the smallest size the window takes, the header keeps every control whole beside the name,
// whatever the preset's number and name.
TEST_F (MainWindow, TheSmallestWindowShowsEveryHeaderControlWhole)
{
    settings->setValue ("windowW", 1);
    settings->setValue ("windowH", 1);
    auto& mainWindow = open();
    mainWindow.setVisible (true);
    auto bank = processor().getCurrentPresetBank();
    ASSERT_GE (bank.getNumChildren(), 12);
    bank.getChild (11).setProperty (IDs::custom_preset_name, "A name far too long for so small a window",
                                    nullptr);

    for (const auto index : {0, 2, 11})
    {
        SCOPED_TRACE (index);
        bank.setProperty (IDs::selected_id, bank.getChild (index)[IDs::id], nullptr);
        messageLoop::deliverPosted (2);
        auto& header = mainView().getHeader();
        ASSERT_LE (header.getWidth(), 300) << "not the smallest window";

        std::vector<juce::Rectangle<int>> placed;
        for (auto* control : header.getChildren())
        {
            if (!control->isVisible() || control->getBounds().isEmpty())
                continue;
            SCOPED_TRACE (typeid (*control).name());
            EXPECT_TRUE (header.getLocalBounds().contains (control->getBounds()))
                << control->getBounds().toString() << " in " << header.getLocalBounds().toString();
            for (const auto& other : placed)
                EXPECT_FALSE (other.intersects (control->getBounds())) << control->getBounds().toString();
            placed.push_back (control->getBounds());
        }
        for (auto* button : std::initializer_list<juce::Component*>{
                 &header.getPluginWindowButton(), &header.getOpenByDefaultButton(),
                 &header.getActivateByDefaultButton(), &header.getMovementModeButton(),
                 &header.getMidiControl()})
            EXPECT_EQ (button->getBounds().getWidth(), 26);
        const auto& chooser = header.getPluginChooser();
        EXPECT_GE (chooser.getWidth(), juce::Font (18.0f).getStringWidth (chooser.getText()) + 26)
            << "the plug-in's name is cut";
        EXPECT_GE (header.getNameLabel().getWidth(), readableHeaderNameWidth);

        writeTestArtefact ("smallest-window-header-" + juce::String (index + 1) + ".png",
                           header.createComponentSnapshot (header.getLocalBounds()));
    }
}
