#include "core/IdentifiersModel.h"
#include "tests/app/ShellDesktop.h"
#include "tests/support/PrivateHome.h"
#include "tests/support/ServerInput.h"
#include "tests/support/ServerWindows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <thread>

namespace
{
// Every core busy, as on a machine where other programs run: the window manager then shows and focuses
// windows late, and the keyboard focus moves at moments it never does on an idle machine.
class BusyMachine
{
public:
    BusyMachine()
    {
        for (auto core = 0u; core < std::max (8u, std::thread::hardware_concurrency()); ++core)
            threads.emplace_back (
                [this]
                {
                    while (!stopped)
                        spins.fetch_add (1, std::memory_order_relaxed);
                });
    }

    ~BusyMachine()
    {
        stopped = true;
        for (auto& thread : threads)
            thread.join();
    }

private:
    std::atomic<bool> stopped{false};
    std::atomic<unsigned long> spins{0};
    std::vector<std::thread> threads;
};

// The program in a home of its own, on a machine without sound or MIDI devices, tried by keyboard.
class BankDialogsProgram : public testing::Test
{
protected:
    // Start-up under the sanitizers takes seconds; these only bound a wait, they measure nothing.
    static constexpr auto startBoundMs = 90000;
    static constexpr auto exitBoundMs = 60000;
    // The start-up warnings the program always gives on a machine without sound or MIDI, after any
    // Bluetooth warning.
    inline static const std::vector<std::string> warningsWithoutDevices{"MIDI Driver Error",
                                                                        "No Audio Output"};

    void SetUp() override
    {
        const auto noDevices = homeFolder().getChildFile ("no-devices.conf");
        ASSERT_TRUE (noDevices.replaceWithText ("# nothing\n"));
        environment.emplace (std::vector<std::pair<std::string, std::string>>{
            {"ALSA_CONFIG_PATH", noDevices.getFullPathName().toStdString()}, {"KESTROVA_BLUETOOTH", "none"}});
        shellCreateWindowProtocolAtoms();
    }

    static juce::File homeFolder() { return juce::SystemStats::getEnvironmentVariable ("HOME", {}); }

    // Closes the start-up warnings one by one as they show, as a user does, until the awaited ones have
    // shown; the titles of all that showed, in order.
    static std::vector<std::string> closeStartUpWarnings (ShellChildProgram& program,
                                                          const std::vector<std::string>& awaited)
    {
        std::vector<std::string> shown;
        std::vector<unsigned long> seen;
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) startBoundMs;
        const auto allShown = [&]
        {
            return std::all_of (awaited.begin(), awaited.end(),
                                [&] (const auto& title)
                                { return std::find (shown.begin(), shown.end(), title) != shown.end(); });
        };
        while (!allShown() && program.isRunning() && juce::Time::getMillisecondCounter() < end)
        {
            for (const auto& window : shellFindWindowsOfProcess (program.getPid()))
                if (window.title != "Kestrova")
                {
                    if (std::find (seen.begin(), seen.end(), window.id) == seen.end())
                    {
                        seen.push_back (window.id);
                        shown.push_back (window.title);
                    }
                    shellRequestClose (window);
                }
            juce::Thread::sleep (100);
        }
        return shown;
    }

    // Asks every window of the program to close, the main window last, until it has ended.
    static void closeAndWait (ShellChildProgram& program)
    {
        std::optional<int> exitCode;
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) exitBoundMs;
        while (!exitCode && juce::Time::getMillisecondCounter() < end)
        {
            auto windows = shellFindWindowsOfProcess (program.getPid());
            std::stable_partition (windows.begin(), windows.end(),
                                   [] (const auto& window) { return window.title != "Kestrova"; });
            for (const auto& window : windows)
                shellRequestClose (window);
            exitCode = program.waitForExit (1000);
        }
        EXPECT_EQ (exitCode, std::optional<int> (0));
    }

    // Waits until the window with this title has the X server's input focus, as the window manager gives it
    // when the window shows or when the dialog over it has gone; the window, or none.
    static std::optional<ShellTopLevelWindow> waitForFocus (ShellChildProgram& program,
                                                            const std::string& title)
    {
        return shellWaitForWindow (
            program.getPid(), title, [] (const auto& window) { return shellInputFocus() == window.id; },
            startBoundMs);
    }

    // Starts the program and, once the window manager has answered its placement of the first start-up
    // alert, moves that alert as a user does (given the program's process id and the alert as it stands
    // centred): the alert must stand where it was put, and still stand there once the program has handled
    // what the window manager told it.
    static void expectTheFirstStartUpAlertStaysWhereMoved (
        const std::function<void (int pid, const ShellTopLevelWindow& centred)>& move)
    {
        ShellChildProgram program (KESTROVA_EXECUTABLE);
        const auto title = warningsWithoutDevices.front();
        const auto alert = waitForFocus (program, title);
        ASSERT_TRUE (alert.has_value());
        // Once the window manager's answers to the program's first placement are in.
        ASSERT_TRUE (shellWaitUntilAnswered (*alert, startBoundMs));
        const auto centred = *shellWaitForWindow (program.getPid(), title, startBoundMs);

        move (program.getPid(), centred);
        if (HasFatalFailure())
            return;
        const auto movedAway = [&] (const auto& a)
        { return a.bounds.getPosition() != centred.bounds.getPosition(); };
        const auto put = shellWaitForWindow (program.getPid(), title, movedAway, startBoundMs);
        ASSERT_TRUE (put.has_value() && movedAway (*put)) << "the alert never stood where the user put it";

        ASSERT_TRUE (shellWaitUntilAnswered (*put, startBoundMs));
        const auto after = shellWaitForWindow (program.getPid(), title, startBoundMs);
        ASSERT_TRUE (after.has_value());
        EXPECT_EQ (after->bounds.getPosition(), put->bounds.getPosition())
            << "put at " << put->bounds.toString() << ", centred at " << centred.bounds.toString();
        closeAndWait (program);
    }

    static bool shows (ShellChildProgram& program, const std::string& title)
    {
        const auto windows = shellFindWindowsOfProcess (program.getPid());
        return std::any_of (windows.begin(), windows.end(), [&] (const auto& w) { return w.title == title; });
    }

    // Waits until no window of the program has this title.
    static bool waitUntilGone (ShellChildProgram& program, const std::string& title)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) startBoundMs;
        while (shows (program, title) && juce::Time::getMillisecondCounter() < end)
            juce::Thread::sleep (100);
        return !shows (program, title);
    }

    // Types a file's name into the file dialog once its file-name field takes keys, and Return.
    static void chooseFile (ShellChildProgram& program, const std::string& title, const juce::String& name)
    {
        const auto dialog = waitForFocus (program, title);
        ASSERT_TRUE (dialog.has_value()) << title;
        ASSERT_TRUE (waitForCaret (*dialog)) << title;
        typeTextOnServer (name);
        typeKeysOnServer ({"Return"});
    }

    // Waits until a text field of the window shows its caret, which it does only while it has the keyboard
    // focus: keys typed from then on reach it, not a window that takes the focus late. The caret is what
    // changes in the window by itself, a column a few pixels wide that shows and hides.
    static bool waitForCaret (const ShellTopLevelWindow& window)
    {
        constexpr auto caretWidth = 4;
        constexpr auto lineHeight = 8;
        auto previous = shellCaptureWindow (window);
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) startBoundMs;
        while (juce::Time::getMillisecondCounter() < end)
        {
            const auto current = shellCaptureWindow (window);
            if (current.isNull() || previous.isNull() || current.getBounds() != previous.getBounds())
                return false;
            juce::Rectangle<int> changed;
            for (auto y = 0; y < current.getHeight(); ++y)
                for (auto x = 0; x < current.getWidth(); ++x)
                    if (current.getPixelAt (x, y) != previous.getPixelAt (x, y))
                        changed = changed.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1)
                                                    : changed.getUnion ({x, y, 1, 1});
            if (!changed.isEmpty() && changed.getWidth() <= caretWidth && changed.getHeight() >= lineHeight)
                return true;
            previous = current;
        }
        return false;
    }

    // Polls until the condition holds, or the bound passes: what the program does after a dialog closed may
    // come after the window manager has given the focus back.
    static bool eventually (const std::function<bool()>& condition)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) exitBoundMs;
        while (!condition() && juce::Time::getMillisecondCounter() < end)
            juce::Thread::sleep (100);
        return condition();
    }

    static juce::String lastSaveFile()
    {
        const auto settings = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                                  .getChildFile ("Kestrova")
                                  .getChildFile ("Kestrova");
        const auto xml = juce::parseXML (settings);
        if (xml == nullptr)
            return {};
        for (const auto* value : xml->getChildIterator())
            if (value->getStringAttribute ("name") == "lastSaveFile")
                return value->getStringAttribute ("val");
        return {};
    }

    PrivateHome home{"kestrova-dialogs"};
    std::optional<ChildEnvironment> environment;
};
} // namespace

// "Save the session" by keyboard on a busy machine: Ctrl+S, the user waits for the dialog's field to show its
// caret, a dotted name typed and Return. The file written is that name whole, with ".xml", and not the name
// the dialog proposed.
TEST_F (BankDialogsProgram, SaveTheSessionWritesTheNameTypedOnABusyMachine)
{
    ShellChildProgram program (KESTROVA_EXECUTABLE);
    ASSERT_TRUE (shellWaitForWindow (program.getPid(), "Kestrova", startBoundMs).has_value());
    closeStartUpWarnings (program, warningsWithoutDevices);
    // The window manager gives the focus back to the window once the warnings have gone, which a user waits
    // for; the window may have been made again meanwhile, under a new id.
    const auto main = waitForFocus (program, "Kestrova");
    ASSERT_TRUE (main.has_value());

    const auto typed = homeFolder().getChildFile ("gig 14.12.xml");
    const auto proposed = homeFolder().getChildFile ("Default Preset Bank.xml");
    {
        const BusyMachine busy;
        shellTypeChord (*main, {"Control_L", "s"});
        const auto dialog = waitForFocus (program, "Save the session");
        ASSERT_TRUE (dialog.has_value());
        ASSERT_TRUE (waitForCaret (*dialog));
        typeTextOnServer ("gig 14.12");
        typeKeysOnServer ({"Return"});

        // Until a bank file is there, under whatever name (the one written through a temporary file).
        const auto written = [&]
        {
            for (const auto& file : homeFolder().findChildFiles (juce::File::findFiles, false, "*.xml"))
                if (!file.getFileName().contains ("_temp"))
                    return true;
            return false;
        };
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) exitBoundMs;
        while (!written() && juce::Time::getMillisecondCounter() < end)
            juce::Thread::sleep (100);
    }

    EXPECT_TRUE (typed.existsAsFile());
    EXPECT_FALSE (proposed.existsAsFile()) << "the name typed did not reach the dialog";
    EXPECT_TRUE (juce::ValueTree::fromXml (typed.loadFileAsString()).hasType (IDs::PRESET_BANK));
    closeAndWait (program);
}

// A user who types on at once after Ctrl+S, on a machine too busy for the window manager to show the dialog
// and give it the focus meanwhile: the keys reach the main window, and the name typed is still the file
// written, whole.
TEST_F (BankDialogsProgram, ANameTypedAheadOfTheSaveDialogIsTheFileWritten)
{
    ShellChildProgram program (KESTROVA_EXECUTABLE);
    ASSERT_TRUE (shellWaitForWindow (program.getPid(), "Kestrova", startBoundMs).has_value());
    closeStartUpWarnings (program, warningsWithoutDevices);
    const auto main = waitForFocus (program, "Kestrova");
    ASSERT_TRUE (main.has_value());

    const auto typed = homeFolder().getChildFile ("gig 14.12.xml");
    const auto proposed = homeFolder().getChildFile ("Default Preset Bank.xml");
    {
        const StoppedWindowManager busy;
        ASSERT_TRUE (busy.isStopped());
        typeChordOnServer ({"Control_L", "s"});
        typeTextOnServer ("gig 14.12");
        typeKeysOnServer ({"Return"});
        EXPECT_TRUE (eventually ([&] { return typed.existsAsFile() || proposed.existsAsFile(); }));
    }
    EXPECT_TRUE (typed.existsAsFile());
    EXPECT_FALSE (proposed.existsAsFile()) << "the name typed did not reach the dialog";
    closeAndWait (program);
}

// Bluetooth switched off by the user ("runs without Bluetooth at all") is no fault to warn of at start.
TEST_F (BankDialogsProgram, BluetoothSwitchedOffGivesNoBluetoothWarning)
{
    ShellChildProgram program (KESTROVA_EXECUTABLE);
    ASSERT_TRUE (shellWaitForWindow (program.getPid(), "Kestrova", startBoundMs).has_value());

    // A Bluetooth warning would come first, ahead of the other start-up warnings.
    const auto shown = closeStartUpWarnings (program, warningsWithoutDevices);
    EXPECT_EQ (shown, warningsWithoutDevices);
    closeAndWait (program);
}

// By keyboard alone, keys typed through the X server: the sidebar's save button saves, and the focus comes
// back to it, so Return saves again; the question before a file is replaced answers Return with "Replace";
// the load button, after a bank has been loaded from it and its confirmation answered with Return ("Ok"),
// has the focus again in the rebuilt window, so Return opens its menu again.
TEST_F (BankDialogsProgram, TheFocusComesBackToTheButtonASaveOrALoadStartedFrom)
{
    ShellChildProgram program (KESTROVA_EXECUTABLE);
    ASSERT_TRUE (shellWaitForWindow (program.getPid(), "Kestrova", startBoundMs).has_value());
    closeStartUpWarnings (program, warningsWithoutDevices);
    const auto main = waitForFocus (program, "Kestrova");
    ASSERT_TRUE (main.has_value());

    // Escape closes the consent overlay of a first start; from the window, the seventh control of the reading
    // order is the sidebar's save button (the sidebar toggle, two controller slots, the bank's name, new
    // preset, load, save).
    shellTypeChord (*main, {"Escape"});
    typeKeysOnServer ({"Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Return"});
    chooseFile (program, "Save the session", "gig");
    const auto gig = homeFolder().getChildFile ("gig.xml");
    ASSERT_TRUE (waitForFocus (program, "Kestrova").has_value());
    ASSERT_TRUE (eventually ([&] { return gig.existsAsFile(); }));

    // Again from the save button, onto the file just written under the name typed without its ".xml".
    ASSERT_TRUE (gig.replaceWithText ("not a bank"));
    typeKeysOnServer ({"Return"});
    chooseFile (program, "Save the session", "gig");
    ASSERT_TRUE (waitForFocus (program, "File Already Exists").has_value());
    typeKeysOnServer ({"Return"});
    ASSERT_TRUE (waitForFocus (program, "Kestrova").has_value());
    EXPECT_TRUE (eventually (
        [&] { return juce::ValueTree::fromXml (gig.loadFileAsString()).hasType (IDs::PRESET_BANK); }))
        << "Return replaced nothing";

    // The load button, left of the save button; its menu's first item is "Load new".
    const auto other = homeFolder().getChildFile ("other.xml");
    ASSERT_TRUE (gig.copyFileTo (other));
    typeChordOnServer ({"Shift_L", "Tab"});
    typeKeysOnServer ({"Return"});
    ASSERT_TRUE (shellWaitForWindow (program.getPid(), "menu", startBoundMs).has_value());
    typeKeysOnServer ({"Return"});
    chooseFile (program, "Load New Preset Bank", "other");
    ASSERT_TRUE (waitForFocus (program, "Load a Preset Bank").has_value());
    typeKeysOnServer ({"Return"});
    ASSERT_TRUE (waitUntilGone (program, "Load a Preset Bank"));
    ASSERT_TRUE (waitForFocus (program, "Kestrova").has_value());
    EXPECT_TRUE (eventually ([&] { return lastSaveFile() == other.getFullPathName(); }))
        << "Return loaded nothing";

    typeKeysOnServer ({"Return"});
    EXPECT_TRUE (shellWaitForWindow (program.getPid(), "menu", exitBoundMs).has_value())
        << "the load button has no focus after the load";
    typeKeysOnServer ({"Escape"});
    closeAndWait (program);
}

// A start-up alert opens centred over the main window, and stays centred over it while the window manager
// moves the window, as it does when it places a window late on a busy machine.
TEST_F (BankDialogsProgram, AStartUpAlertIsCentredOverTheWindowAndFollowsItWhileItIsPlaced)
{
    ShellChildProgram program (KESTROVA_EXECUTABLE);
    const auto main = shellWaitForWindow (program.getPid(), "Kestrova", startBoundMs);
    ASSERT_TRUE (main.has_value());
    // Over the window's content, below its menu bar: half the bar's height off the window's centre.
    constexpr auto offCentre = 16;
    const auto centredOver = [] (const ShellTopLevelWindow& alert, const ShellTopLevelWindow& window)
    { return alert.bounds.getCentre().getDistanceFrom (window.bounds.getCentre()) <= offCentre; };

    const auto first = warningsWithoutDevices.front();
    auto alert = shellWaitForWindow (program.getPid(), first, startBoundMs);
    ASSERT_TRUE (alert.has_value());
    auto window = *shellWaitForWindow (program.getPid(), "Kestrova", startBoundMs);
    EXPECT_TRUE (centredOver (*alert, window))
        << alert->bounds.toString() << " over " << window.bounds.toString();

    const auto moved = window.bounds.getPosition() - juce::Point<int> (150, 100);
    // Asked again while it has not moved: a busy window manager may not have taken the window on yet.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) exitBoundMs;
    while (window.bounds.getPosition() == main->bounds.getPosition() &&
           juce::Time::getMillisecondCounter() < end)
    {
        shellMove (window, moved);
        window = *shellWaitForWindow (
            program.getPid(), "Kestrova",
            [&] (const auto& w) { return w.bounds.getPosition() != main->bounds.getPosition(); }, 1000);
    }
    alert = shellWaitForWindow (
        program.getPid(), first, [&] (const auto& a) { return centredOver (a, window); }, exitBoundMs);
    ASSERT_TRUE (alert.has_value());
    EXPECT_TRUE (centredOver (*alert, window))
        << alert->bounds.toString() << " over " << window.bounds.toString();
    closeAndWait (program);
}

// A user moves the first start-up alert off the window it hides by the window manager's keyboard move
// (Alt+Space, its "Move" entry by its key, arrows, Return). The window manager tells the new place only once
// it has let the keys go, with no button down: the alert stays where the user put it.
TEST_F (BankDialogsProgram, AStartUpAlertStaysWhereTheUserMovesIt)
{
    expectTheFirstStartUpAlertStaysWhereMoved (
        [] (int, const ShellTopLevelWindow& alert)
        {
            ShellWindowManagerHolds holds (alert);
            typeChordOnServer ({"Alt_L", "space"});
            // The window manager has taken the keys by the time its menu shows.
            ASSERT_TRUE (holds.waitUntilMenuShows (startBoundMs)) << "no window menu";
            // Its move holds the keys again until Return.
            typeKeysOnServer ({"m"});
            ASSERT_TRUE (holds.waitUntilLetGo (startBoundMs) && holds.waitUntilHeld (startBoundMs))
                << "no move";
            typeKeysOnServer ({"Right", "Right", "Right", "Right", "Right", "Down", "Down", "Down"});
            typeKeysOnServer ({"Return"});
            ASSERT_TRUE (holds.waitUntilLetGo (startBoundMs));
        });
}

// The same alert moved by an Alt+drag from its middle. The window manager begins the move once it has handled
// the press and a step of the pointer, and holds the keys from then on; it does that late, and takes the
// steps that came meanwhile as the one that began it, so a drag sent in one go moves nothing. A hand goes on
// dragging once the move has begun, and lets go once the alert follows. The window manager tells the new
// place only after the button is up: the alert stays there.
TEST_F (BankDialogsProgram, AStartUpAlertStaysWhereTheUserDragsItWithAlt)
{
    expectTheFirstStartUpAlertStaysWhereMoved (
        [] (int pid, const ShellTopLevelWindow& alert)
        {
            const auto from = alert.bounds.getCentre();
            const auto by = juce::Point<int> (120, 80);
            constexpr auto steps = 10;
            ShellWindowManagerHolds holds (alert);
            movePointerOnServer (from);
            HeldKeysOnServer keys;
            keys.press ("Alt_L");
            HeldButtonOnServer button;
            movePointerOnServer (from + by / steps);
            ASSERT_TRUE (holds.waitUntilHeld (startBoundMs)) << "the window manager began no move";
            for (auto step = 2; step <= steps; ++step)
                movePointerOnServer (from + by * step / steps);
            const auto follows = [&] (const auto& a)
            { return a.bounds.getPosition() != alert.bounds.getPosition(); };
            const auto followed = shellWaitForWindow (pid, alert.title, follows, startBoundMs);
            ASSERT_TRUE (followed.has_value() && follows (*followed))
                << "the alert never followed the pointer";
            button.release();
            keys.release ("Alt_L");
            ASSERT_TRUE (holds.waitUntilLetGo (startBoundMs));
        });
}
