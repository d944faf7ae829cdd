#include "core/MappingText.h"
#include "core/NumberText.h"
#include "core/SharedTables.h"
#include "processor/PresetBank.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/app/ShellDesktop.h"
#include "tests/support/ServerInput.h"
#include "ui/mappings/MappingRules.h"
#include "ui/mappings/MappingView.h"
#include "ui/mappings/ViewBase.h"
#include "ui/views/HeaderView.h"
#include "ui/views/MappingListView.h"
#include "ui/views/PresetTreeView.h"
#include "ui/views/ReadingOrder.h"
#include "ui/views/SidebarView.h"

// The main window driven as a user drives it: keys typed through the X server into whatever the
// window manager has given the focus, under openbox.

namespace
{
juce::String idAt (const juce::ValueTree& bank, int index)
{
    return bank.getChild (index)[IDs::id].toString();
}

// The editor of the mapping in the grid, once the grid shows it.
ViewBase* editorOf (MainView& view, const juce::ValueTree& mapping)
{
    for (auto* editor : view.getMappingListView().getMappingList().getViews())
        if (auto* frame = dynamic_cast<ViewBase*> (editor);
            frame != nullptr && frame->getMapping() == mapping)
            return frame;
    return nullptr;
}

template <typename Control>
Control* findIn (juce::Component& area)
{
    if (auto* found = dynamic_cast<Control*> (&area))
        return found;
    for (auto* child : area.getChildren())
        if (auto* found = findIn<Control> (*child))
            return found;
    return nullptr;
}

bool menuShows()
{
    return juce::Component::getCurrentlyModalComponent() != nullptr;
}

// The bank, its first preset made the current one, once the window has followed.
juce::ValueTree withTheFirstPresetChosen (juce::ValueTree bank)
{
    bank.setProperty (IDs::selected_id, idAt (bank, 0), nullptr);
    messageLoop::deliverPosted (2);
    return bank;
}

// The header is built anew should the preset change: the box is looked up afresh each time.
juce::ComboBox& pluginChooser (MainView& view)
{
    return view.getHeader().getPluginChooser();
}
} // namespace

TEST_F (MainWindow, HomeEndAndThePageKeysMoveThroughThePresetList)
{
    openForTheKeyboard();
    if (HasFatalFailure())
        return;
    auto bank = processor().getCurrentPresetBank();
    while (bank.getNumChildren() < 60)
        bank.appendChild (createPresetTree ("Page " + juce::String (bank.getNumChildren())), nullptr);
    withTheFirstPresetChosen (bank);

    auto& list = mainView().getSidebar().getPresetTree().getTreeView();
    list.grabKeyboardFocus();
    ASSERT_TRUE (list.hasKeyboardFocus (false));
    const auto page = list.getViewport()->getMaximumVisibleHeight() / 25;
    ASSERT_GT (page, 1);

    struct Case
    {
        const char* key;
        int index;
    };
    for (const auto& c : {Case{"End", 59}, Case{"Home", 0}, Case{"Next", page}, Case{"Next", 2 * page},
                          Case{"Prior", page}, Case{"Prior", 0}, Case{"Prior", 0}})
    {
        SCOPED_TRACE (juce::String (c.key) + " to " + juce::String (c.index));
        typeChordOnServer ({c.key});
        EXPECT_TRUE (messageLoop::runUntil ([&] { return bank[IDs::selected_id] == idAt (bank, c.index); }))
            << "the current preset is " << bank[IDs::selected_id].toString();
        // The new current preset is in sight, and the list keeps the focus.
        auto* row = list.getRootItem()->getSubItem (c.index);
        ASSERT_NE (row, nullptr);
        EXPECT_TRUE (messageLoop::runUntil (
            [&]
            {
                const auto view = list.getViewport()->getViewArea();
                const auto position = row->getItemPosition (false);
                return view.getY() <= position.getY() && position.getBottom() <= view.getBottom();
            }));
        EXPECT_TRUE (list.hasKeyboardFocus (false));
    }
}

// A name closed with Return (kept) or Escape (dropped) leaves the focus where the renaming began, so
// that the next Tab goes on from there rather than from the first control.
TEST_F (MainWindow, ReturnOrEscapeInANameLeavesTheFocusWhereTheRenamingBegan)
{
    openForTheKeyboard();
    if (HasFatalFailure())
        return;
    auto bank = withTheFirstPresetChosen (processor().getCurrentPresetBank());

    struct Case
    {
        const char* what;
        std::function<juce::Component&()> control;
        std::function<juce::String()> name;
        const char* opener;
    };
    const auto preset = [bank] { return bank.getChild (0); };
    const std::vector<Case> cases{
        {"header title", [this]() -> juce::Component& { return mainView().getHeader().getNameLabel(); },
         [preset] { return preset()[IDs::custom_preset_name].toString(); }, "Return"},
        {"bank name", [this]() -> juce::Component& { return mainView().getSidebar().getBankName(); },
         [bank] { return bank[IDs::name].toString(); }, "F2"},
        {"preset in the list",
         [this]() -> juce::Component& { return mainView().getSidebar().getPresetTree().getTreeView(); },
         [preset] { return preset()[IDs::custom_preset_name].toString(); }, "F2"},
    };
    const auto focused = [] { return juce::Component::getCurrentlyFocusedComponent(); };
    // Each rename types a name of its own, so that a kept one always differs from the one before.
    auto letter = 'a';

    for (const auto& c : cases)
        for (const auto* closer : {"Return", "Escape"})
        {
            SCOPED_TRACE (juce::String (c.what) + ", " + closer);
            // The header is built anew with each rename; the control is looked up afresh each time.
            c.control().grabKeyboardFocus();
            ASSERT_TRUE (messageLoop::runUntil ([&] { return focused() == &c.control(); }));
            const auto before = c.name();

            typeChordOnServer ({c.opener});
            ASSERT_TRUE (messageLoop::runUntil ([&] { return dynamic_cast<juce::TextEditor*> (focused()); }))
                << "no editor opened";
            typeChordOnServer ({std::string (1, letter++)});
            typeChordOnServer ({closer});
            EXPECT_TRUE (messageLoop::runUntil ([&] { return focused() == &c.control(); }))
                << (focused() != nullptr ? typeid (*focused()).name() : "nothing") << " has the focus";
            EXPECT_EQ (c.name() != before, juce::String (closer) == "Return") << c.name();

            const auto order = ReadingOrder (mainView(), nullptr).getAllComponents (&mainView());
            const auto at = std::find (order.begin(), order.end(), &c.control());
            ASSERT_NE (at, order.end());
            ASSERT_NE (at + 1, order.end());
            typeChordOnServer ({"Tab"});
            EXPECT_TRUE (messageLoop::runUntil ([&] { return focused() == *(at + 1); }))
                << "Tab went on from elsewhere";
        }
}

// A click opens the plug-in box's list a turn of the message loop later; on a busy machine the keys
// typed meanwhile come first. They are meant for the list: the preset stays, and the list takes them.
TEST_F (MainWindow, KeysTypedBeforeThePluginListShowsGoToTheList)
{
    openForTheKeyboard();
    if (HasFatalFailure())
        return;
    auto bank = withTheFirstPresetChosen (processor().getCurrentPresetBank());
    const auto chooser = [this]() -> juce::ComboBox& { return pluginChooser (mainView()); };
    const auto listShows = [&]
    { return chooser().isPopupActive() && juce::Component::getCurrentlyModalComponent() != nullptr; };
    const auto chosen = chooser().getSelectedId();
    ASSERT_NE (chosen, 0);

    // The test does not turn the message loop between the click and the keys: the program reads them
    // all at once, as a busy one does.
    // Where the server has the window, which the program may learn only later on a busy machine.
    shellClick (originOnServer (*window) +
                window->getLocalPoint (&chooser(), chooser().getLocalBounds().getCentre()));
    typeChordOnServer ({"Down"});
    typeChordOnServer ({"Down"});

    EXPECT_TRUE (messageLoop::runUntil (listShows)) << "no list";
    messageLoop::deliverPosted (2);
    EXPECT_EQ (bank[IDs::selected_id].toString(), idAt (bank, 0))
        << "a key meant for the list changed the preset";
    EXPECT_TRUE (listShows());

    typeChordOnServer ({"Escape"});
    EXPECT_TRUE (messageLoop::runUntil ([&] { return !listShows(); }));
    EXPECT_EQ (bank[IDs::selected_id].toString(), idAt (bank, 0));
    EXPECT_EQ (chooser().getSelectedId(), chosen);
}

// The MIDI button of a mapping works as the framework's menus do from the keyboard, and its menu stays
// open when the window manager tells the window where it is, as openbox does on a raise or a focus
// change: a Down meant for the menu must not change the preset.
TEST_F (MainWindow, AMappingsMidiMenuTakesTheKeysAndStaysOpenWhileTheWindowManagerRestatesThePlace)
{
    openForTheKeyboard();
    if (HasFatalFailure())
        return;
    auto bank = withTheFirstPresetChosen (processor().getCurrentPresetBank());
    auto preset = bank.getChild (0);
    // A click mapping: its menu is None, CC, Note, Learn.
    auto mapping = createDefaultMapping (Click);
    preset.appendChild (mapping, nullptr);
    ASSERT_TRUE (messageLoop::runUntil ([&] { return editorOf (mainView(), mapping) != nullptr; }));
    auto* target = findIn<AuxMidiSelection> (*editorOf (mainView(), mapping));
    ASSERT_NE (target, nullptr);
    target->getButton().grabKeyboardFocus();
    ASSERT_TRUE (messageLoop::runUntil ([&] { return target->getButton().hasKeyboardFocus (false); }));

    for (const auto* opener : {"space", "Return"})
    {
        SCOPED_TRACE (opener);
        typeKeysOnServer ({opener});
        ASSERT_TRUE (messageLoop::runUntil (menuShows)) << "no menu";
        shellRestatePlace (*window);
        messageLoop::deliverPosted (3);
        EXPECT_TRUE (menuShows()) << "the menu closed";
        typeKeysOnServer ({"Escape"});
        EXPECT_TRUE (messageLoop::runUntil ([] { return !menuShows(); }));
        EXPECT_TRUE (messageLoop::runUntil ([&] { return target->getButton().hasKeyboardFocus (false); }));
    }

    // None is disabled while nothing is chosen: Down reaches CC, Right opens it, and its second item
    // is controller 1.
    typeKeysOnServer ({"space"});
    ASSERT_TRUE (messageLoop::runUntil (menuShows)) << "no menu";
    shellRestatePlace (*window);
    typeKeysOnServer ({"Down", "Right", "Down", "Return"});
    const auto channel = readInt (preset[IDs::midi_channel]);
    EXPECT_TRUE (messageLoop::runUntil ([&] { return mapping.hasProperty (IDs::aux_midi); }));
    Yuvo::AuxMidi controller1;
    controller1.status = (std::uint8_t) (0xb0 | (channel & 0x0f));
    controller1.data1 = 1;
    EXPECT_EQ (mapping[IDs::aux_midi].toString(), auxMidiToString (controller1));
    EXPECT_EQ (bank[IDs::selected_id].toString(), idAt (bank, 0))
        << "a key meant for the menu changed the preset";

    // The button that shows the choice keeps the keyboard, and opens the menu again.
    EXPECT_TRUE (messageLoop::runUntil ([&] { return target->getButton().hasKeyboardFocus (false); }));
    typeKeysOnServer ({"space"});
    EXPECT_TRUE (messageLoop::runUntil (menuShows)) << "no menu after a choice";
    typeKeysOnServer ({"Escape"});
    EXPECT_TRUE (messageLoop::runUntil ([] { return !menuShows(); }));
}

// A window manager holds a click until it has acted on it, and lets the keys typed after it go on at
// once: on a busy machine they reach the program first. They are meant for what the click opens: the
// preset stays, and the plug-in list shows.
TEST_F (MainWindow, KeysTypedWhileTheWindowManagerHoldsTheClickGoToThePluginList)
{
    openForTheKeyboard();
    if (HasFatalFailure())
        return;
    auto bank = withTheFirstPresetChosen (processor().getCurrentPresetBank());
    const auto chooser = [this]() -> juce::ComboBox& { return pluginChooser (mainView()); };
    const auto listShows = [&] { return chooser().isPopupActive() && menuShows(); };

    shellClickHeldByTheWindowManager (
        originOnServer (*window) + window->getLocalPoint (&chooser(), chooser().getLocalBounds().getCentre()),
        [] {
            typeKeysOnServer ({"Down", "Down"});
        });

    EXPECT_TRUE (messageLoop::runUntil (listShows)) << "no list";
    messageLoop::deliverPosted (2);
    EXPECT_EQ (bank[IDs::selected_id].toString(), idAt (bank, 0))
        << "a key meant for the list changed the preset";
    EXPECT_TRUE (listShows());

    typeKeysOnServer ({"Escape"});
    EXPECT_TRUE (messageLoop::runUntil ([&] { return !listShows(); }));
    EXPECT_EQ (bank[IDs::selected_id].toString(), idAt (bank, 0));
}

// The response curve's kind chosen from the keyboard is applied as one chosen by the mouse: stored, and
// the curve takes its shape (cubic starts from an S). Up reaches the last kind from wherever the list
// starts.
TEST_F (MainWindow, ACurveKindChosenByKeysIsAppliedToTheCurve)
{
    openForTheKeyboard();
    if (HasFatalFailure())
        return;
    auto bank = withTheFirstPresetChosen (processor().getCurrentPresetBank());
    auto mapping = createDefaultMapping (Tilt);
    mapping.setProperty (IDs::curve_view_visible, true, nullptr);
    bank.getChild (0).appendChild (mapping, nullptr);
    ASSERT_TRUE (messageLoop::runUntil ([&] { return editorOf (mainView(), mapping) != nullptr; }));
    // The grid is built anew should the preset change: the editor is looked up afresh each time.
    const auto editor = [&] { return dynamic_cast<MappingView*> (editorOf (mainView(), mapping)); };
    ASSERT_NE (editor(), nullptr);
    ASSERT_EQ (editor()->getCurve().getCurveType(), curve::linear);
    const auto straight = mapping[IDs::points].toString();

    editor()->getCurveTypeBox().grabKeyboardFocus();
    ASSERT_TRUE (
        messageLoop::runUntil ([&] { return editor()->getCurveTypeBox().hasKeyboardFocus (false); }));
    typeKeysOnServer ({"space"});
    ASSERT_TRUE (messageLoop::runUntil (menuShows)) << "no list";
    shellRestatePlace (*window);
    typeKeysOnServer ({"Up", "Return"});

    EXPECT_TRUE (messageLoop::runUntil ([&] { return (int) mapping[IDs::curve_type] == curve::cubic; }));
    messageLoop::deliverPosted (2);
    EXPECT_EQ (bank[IDs::selected_id].toString(), idAt (bank, 0))
        << "a key meant for the list changed the preset";
    ASSERT_NE (editor(), nullptr);
    EXPECT_EQ (editor()->getCurve().getCurveType(), curve::cubic);
    EXPECT_EQ (editor()->getCurveTypeBox().getText(), "Cubic");
    EXPECT_NE (mapping[IDs::points].toString(), straight) << "the curve kept its straight points";
}
