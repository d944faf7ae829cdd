#include "app/StandaloneFilterApp.h"
#include "core/IdentifiersBluetooth.h"
#include "core/IdentifiersModel.h"
#include "lookandfeel/Palette.h"
#include "processor/HeldKeysRecord.h"
#include "tests/app/ShellDesktop.h"
#include "tests/support/PrivateXServer.h"
#include "tests/support/ServerInput.h"
#include "tests/support/TestArtefacts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <sys/wait.h>

namespace
{
// Start-up under the sanitizers takes seconds; these only bound a wait, they measure nothing.
constexpr auto startTimeout = 90000;
constexpr auto exitTimeout = 60000;
// A system bus that is not there: the program finds no Bluetooth service, as on a machine without one.
constexpr auto noSystemBus = "unix:path=/nonexistent/system_bus_socket";

// The whole program in a home of its own.
class Program : public testing::Test
{
protected:
    void SetUp() override
    {
        home = juce::File::createTempFile ("kestrova-program");
        config = home.getChildFile (".config");
        ASSERT_TRUE (config.createDirectory());
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8(), 1);
        shellCreateWindowProtocolAtoms();
    }

    void TearDown() override
    {
        withoutMidi.reset();
        home.deleteRecursively();
    }

    juce::File settingsFile() const { return config.getChildFile ("Brivo Zuvuveriziz/Kestrova.settings"); }

    std::unique_ptr<juce::XmlElement> readSettings() const
    {
        return juce::XmlDocument::parse (settingsFile());
    }

    static juce::String settingsValue (const juce::XmlElement& settings, const juce::String& key)
    {
        for (auto* value : settings.getChildWithTagNameIterator ("VALUE"))
            if (value->getStringAttribute ("name") == key)
                return value->hasAttribute ("val") ? value->getStringAttribute ("val")
                                                   : value->getAllSubText();
        return {};
    }

    // Asks every window of the program to close, the start-up alerts (no MIDI driver, no Bluetooth on
    // this machine) too, until the program ends; that one request to the main window is enough while an
    // alert is open is tested apart. The windows are looked up afresh each time: the main window the
    // caller found may have been made again meanwhile, under a new id.
    static void closeAndWait (ShellChildProgram& program)
    {
        std::optional<int> exitCode;
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) exitTimeout;
        while (!exitCode && juce::Time::getMillisecondCounter() < end)
        {
            const auto windows = shellFindWindowsOfProcess (program.getPid());
            for (const auto& window : windows)
                if (window.title != "Kestrova")
                    shellRequestClose (window);
            for (const auto& window : windows)
                if (window.title == "Kestrova")
                    shellRequestClose (window);
            exitCode = program.waitForExit (1000);
        }
        EXPECT_EQ (exitCode, std::optional<int> (0));
    }

    // The record of the display the program runs on.
    juce::File heldKeysRecord() const
    {
        return HeldKeysRecord::recordFor (config.getChildFile ("Brivo Zuvuveriziz/Kestrova.keys"),
                                          juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}));
    }

    juce::String readLogs() const
    {
        juce::String text;
        for (const auto& log :
             config.getChildFile ("Brivo Zuvuveriziz").findChildFiles (juce::File::findFiles, false, "*.log"))
            text << log.loadFileAsString();
        return text;
    }

    // The bank the next start begins with; false when the settings could not be written.
    bool startWithBank (const juce::ValueTree& bank) const
    {
        juce::MemoryOutputStream saved;
        bank.writeToStream (saved);
        juce::PropertiesFile settings (StandaloneFilterApp::createSettingsOptions());
        settings.setValue ("filterState", saved.getMemoryBlock().toBase64Encoding());
        return settings.saveIfNeeded();
    }

    // The one start-up warning of a machine with sound but without a MIDI sequencer, which the program gives
    // seconds after its window on a busy machine.
    inline static const std::vector<std::string> warningsWithoutMidi{"MIDI Driver Error"};

    // The next start on a machine whose sound is ALSA's null device, without a MIDI sequencer, and with
    // Bluetooth switched off: the program warns of exactly those above, on any machine.
    void startWithoutMidi()
    {
        const auto soundOnly = home.getChildFile ("sound-only.conf");
        ASSERT_TRUE (soundOnly.replaceWithText ("pcm.!default {\n    type null\n}\n"));
        withoutMidi.emplace (std::vector<std::pair<std::string, std::string>>{
            {"ALSA_CONFIG_PATH", soundOnly.getFullPathName().toStdString()}, {"KESTROVA_BLUETOOTH", "none"}});
    }

    // Closes every window of the program but those named, each as it shows, as a user does with the
    // start-up warnings that take the keys while they are open, until each awaited one has shown and none
    // is left; false when one never showed.
    static bool closeStartUpWarnings (ShellChildProgram& program, const std::vector<std::string>& kept,
                                      const std::vector<std::string>& awaited)
    {
        std::vector<std::string> shown;
        const auto allShown = [&]
        {
            return std::all_of (awaited.begin(), awaited.end(),
                                [&] (const auto& title)
                                { return std::find (shown.begin(), shown.end(), title) != shown.end(); });
        };
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) startTimeout;
        for (auto open = true;
             (open || !allShown()) && program.isRunning() && juce::Time::getMillisecondCounter() < end;
             juce::Thread::sleep (100))
        {
            open = false;
            for (const auto& window : shellFindWindowsOfProcess (program.getPid()))
                if (std::find (kept.begin(), kept.end(), window.title) == kept.end())
                {
                    if (std::find (shown.begin(), shown.end(), window.title) == shown.end())
                        shown.push_back (window.title);
                    shellRequestClose (window);
                    open = true;
                }
        }
        return allShown();
    }

    // Starts the program with the simulated controller and a mapping whose key it holds at times; null
    // when the settings could not be prepared.
    std::unique_ptr<ShellChildProgram> startHoldingAKeyAtTimes();

    // Starts it so, and stops it while the key is down and the record of held keys names it; null when
    // that never came.
    std::unique_ptr<ShellChildProgram> startAndStopHoldingAKey();

    // Ends the program with the signal while the key is down, and checks what it left behind. With a
    // later signal, that one follows every 30 ms until the program has ended.
    void endOnSignalHoldingAKey (int signal, std::optional<int> laterSignal = {});

    // The keys the one mapping holds.
    const std::vector<std::string> held{"Shift_L", "F9"};

    juce::File home;
    juce::File config;
    std::optional<ChildEnvironment> withoutMidi;
};
} // namespace

TEST_F (Program, ShowsOneWindowRefusesASecondInstanceAndSavesOnClose)
{
    // The start-up alerts (no MIDI driver, no Bluetooth on this machine) are windows of their own; on a busy
    // machine they may already show when the main window is first seen.
    const auto mainWindows = [] (std::vector<ShellTopLevelWindow> all)
    {
        all.erase (std::remove_if (all.begin(), all.end(),
                                   [] (const ShellTopLevelWindow& w) { return w.title != "Kestrova"; }),
                   all.end());
        return all;
    };
    const auto firstErrors = home.getChildFile ("first-errors.txt");
    ShellChildProgram first ({KESTROVA_EXECUTABLE}, firstErrors.getFullPathName().toStdString());
    ASSERT_TRUE (shellWaitForWindow (first.getPid(), "Kestrova", startTimeout).has_value());
    auto windows = mainWindows (shellFindWindowsOfProcess (first.getPid()));
    ASSERT_EQ (windows.size(), 1u);
    // Centred on the screen once the window manager has framed it.
    const auto centred =
        juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea.withSizeKeepingCentre (830,
                                                                                                        670);
    const auto placed = shellWaitForWindow (
        first.getPid(), "Kestrova", [&] (const auto& w) { return w.bounds == centred; }, startTimeout);
    ASSERT_TRUE (placed.has_value());
    EXPECT_EQ (placed->bounds, centred);
    windows[0] = *placed;

    const auto secondErrors = home.getChildFile ("second-errors.txt");
    ShellChildProgram second ({KESTROVA_EXECUTABLE}, secondErrors.getFullPathName().toStdString());
    EXPECT_EQ (second.waitForExit (startTimeout), std::optional<int> (0));
    EXPECT_TRUE (first.isRunning());
    EXPECT_EQ (mainWindows (shellFindWindowsOfProcess (first.getPid())).size(), 1u);

    const auto screenshot = shellCaptureWindow (windows[0]);
    EXPECT_TRUE (writeTestArtefact ("main-window.png", screenshot).existsAsFile());

    closeAndWait (first);

    // Everything the program made is gone by the time the framework ends: its check finds nothing left.
    for (const auto& errors : {firstErrors, secondErrors})
        EXPECT_FALSE (errors.loadFileAsString().contains ("Leaked objects detected"))
            << errors.loadFileAsString();

    const auto settings = readSettings();
    ASSERT_NE (settings, nullptr);
    EXPECT_EQ (settingsValue (*settings, "windowX"), juce::String (windows[0].bounds.getX()));
    EXPECT_EQ (settingsValue (*settings, "windowY"), juce::String (windows[0].bounds.getY()));
    EXPECT_EQ (settingsValue (*settings, "windowW"), "830");
    EXPECT_EQ (settingsValue (*settings, "windowH"), "670");

    // The processor's state: a byte count, a full stop, then the framework's base-64 text.
    const auto state = settingsValue (*settings, "filterState");
    EXPECT_TRUE (state.upToFirstOccurrenceOf (".", false, false).containsOnly ("0123456789")) << state;
    EXPECT_GT (state.upToFirstOccurrenceOf (".", false, false).getIntValue(), 0);
}

TEST_F (Program, EndsOnACloseRequestOnAnXServerWithoutAWindowManager)
{
    // A fresh server where nobody has made the window-manager protocol atoms before the program starts.
    const PrivateXServer bare (PrivateXServer::WindowManager::none);
    ASSERT_FALSE (bare.name.isEmpty());
    const ChildEnvironment environment ({{"DISPLAY", bare.name.toStdString()}});
    ShellChildProgram program (KESTROVA_EXECUTABLE);
    const auto shown = shellWaitForWindow (program.getPid(), "Kestrova", startTimeout);
    ASSERT_TRUE (shown.has_value());

    // As a window tool closes windows: its requests make the atoms the program did not find.
    closeAndWait (program);
}

// One close request to the main window ends the program while a start-up alert is open, and the state
// is saved as at any close.
TEST_F (Program, EndsOnOneCloseRequestWhileAStartUpAlertIsOpenWithoutAWindowManager)
{
    const PrivateXServer bare (PrivateXServer::WindowManager::none);
    ASSERT_FALSE (bare.name.isEmpty());
    // Without a system bus to ask, "Bluetooth Not Enabled" shows a second after the window.
    const ChildEnvironment environment ({{"DISPLAY", bare.name.toStdString()},
                                         {"KESTROVA_BLUETOOTH", ""},
                                         {"DBUS_SYSTEM_BUS_ADDRESS", noSystemBus}});
    ShellChildProgram program (KESTROVA_EXECUTABLE);

    std::optional<ShellTopLevelWindow> alert;
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) startTimeout;
    while (!alert && program.isRunning() && juce::Time::getMillisecondCounter() < end)
    {
        for (const auto& window : shellFindWindowsOfProcess (program.getPid()))
            if (window.title != "Kestrova")
                alert = window;
        juce::Thread::sleep (50);
    }
    ASSERT_TRUE (alert.has_value());
    const auto main = shellWaitForWindow (program.getPid(), "Kestrova", startTimeout);
    ASSERT_TRUE (main.has_value());

    shellRequestClose (*main);

    EXPECT_EQ (program.waitForExit (exitTimeout), std::optional<int> (0));
    const auto settings = readSettings();
    ASSERT_NE (settings, nullptr);
    EXPECT_GT (
        settingsValue (*settings, "filterState").upToFirstOccurrenceOf (".", false, false).getIntValue(), 0);
}

// With no window manager to close windows on Alt+F4, the program's own keys end it as its close
// button does.
TEST_F (Program, CtrlQAndAltF4EndItAsTheCloseButtonDoesWithoutAWindowManager)
{
    const PrivateXServer bare (PrivateXServer::WindowManager::none);
    ASSERT_FALSE (bare.name.isEmpty());
    const ChildEnvironment environment ({{"DISPLAY", bare.name.toStdString()}});

    for (const auto& chord :
         {std::vector<std::string>{"Control_L", "q"}, std::vector<std::string>{"Alt_L", "F4"}})
    {
        SCOPED_TRACE (chord.front() + "+" + chord.back());
        settingsFile().deleteFile();
        ShellChildProgram program (KESTROVA_EXECUTABLE);
        const auto main = shellWaitForWindow (program.getPid(), "Kestrova", startTimeout);
        ASSERT_TRUE (main.has_value());

        // A start-up alert takes the keys while it is open: each is closed as it shows.
        std::optional<int> exitCode;
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) exitTimeout;
        while (!exitCode && juce::Time::getMillisecondCounter() < end)
        {
            for (const auto& other : shellFindWindowsOfProcess (program.getPid()))
                if (other.title != "Kestrova")
                    shellRequestClose (other);
            shellTypeChord (*main, chord);
            exitCode = program.waitForExit (1000);
        }
        EXPECT_EQ (exitCode, std::optional<int> (0));

        const auto settings = readSettings();
        ASSERT_NE (settings, nullptr);
        EXPECT_GT (
            settingsValue (*settings, "filterState").upToFirstOccurrenceOf (".", false, false).getIntValue(),
            0);
    }
}

TEST_F (Program, CopiesTheOldSettingsFileOnTheFirstStartAndLeavesItInPlace)
{
    const auto oldFile = config.getChildFile ("Kestrova_0-10.settings");
    const juce::String oldSettings =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n"
        "  <VALUE name=\"windowX\" val=\"40\"/>\n  <VALUE name=\"windowY\" val=\"30\"/>\n"
        "  <VALUE name=\"windowW\" val=\"900\"/>\n  <VALUE name=\"windowH\" val=\"700\"/>\n"
        "</PROPERTIES>\n";
    ASSERT_TRUE (oldFile.replaceWithText (oldSettings));
    const auto oldContent = oldFile.loadFileAsString();

    ShellChildProgram program (KESTROVA_EXECUTABLE);
    auto windows = shellWaitForWindowsOfProcess (program.getPid(), startTimeout);
    ASSERT_EQ (windows.size(), 1u);
    const juce::Rectangle<int> saved (40, 30, 900, 700);
    const auto placed = shellWaitForWindow (
        program.getPid(), "Kestrova", [&] (const auto& w) { return w.bounds == saved; }, startTimeout);
    ASSERT_TRUE (placed.has_value());
    EXPECT_EQ (placed->bounds, saved);
    windows[0] = *placed;
    EXPECT_TRUE (settingsFile().existsAsFile());

    closeAndWait (program);

    EXPECT_EQ (oldFile.loadFileAsString(), oldContent);
    const auto settings = readSettings();
    ASSERT_NE (settings, nullptr);
    EXPECT_EQ (settingsValue (*settings, "windowW"), "900");
}

// A first start in a fresh home, under a window manager, on a machine without a MIDI sequencer, sound
// or Bluetooth: besides the main window each start-up alert shows, once and one at a time (no plug-in
// window is mapped, whatever the program believes), and the window comes back where it was closed,
// start after start.
TEST_F (Program, FirstStartShowsEachAlertOneAtATimeAndNoPluginWindowAndKeepsItsPlace)
{
    // An ALSA configuration that names no device at all: no sequencer, no sound.
    const auto noDevices = home.getChildFile ("no-devices.conf");
    ASSERT_TRUE (noDevices.replaceWithText ("# nothing\n"));
    const ChildEnvironment environment ({{"ALSA_CONFIG_PATH", noDevices.getFullPathName().toStdString()},
                                         {"KESTROVA_BLUETOOTH", ""},
                                         {"DBUS_SYSTEM_BUS_ADDRESS", noSystemBus}});

    const std::vector<std::string> alerts{"Bluetooth Not Enabled", "MIDI Driver Error", "No Audio Output"};
    std::optional<juce::Rectangle<int>> closedAt;
    for (auto start = 0; start < 3; ++start)
    {
        SCOPED_TRACE (start);
        ShellChildProgram program (KESTROVA_EXECUTABLE);
        const auto placed = shellWaitForWindow (
            program.getPid(), "Kestrova",
            [&] (const auto& w) { return !closedAt.has_value() || w.bounds == *closedAt; }, startTimeout);
        ASSERT_TRUE (placed.has_value());
        if (closedAt.has_value())
        {
            EXPECT_EQ (placed->bounds, *closedAt);
        }

        // The alerts are due a second after the main view is built; each is closed as it shows, so
        // that the next may come.
        std::map<unsigned long, std::string> shown;
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) startTimeout;
        auto quietSince = juce::Time::getMillisecondCounter();
        while (juce::Time::getMillisecondCounter() < end &&
               (shown.size() < alerts.size() || juce::Time::getMillisecondCounter() - quietSince < 3000))
        {
            auto others = shellFindWindowsOfProcess (program.getPid());
            others.erase (std::remove_if (others.begin(), others.end(),
                                          [] (const auto& w) { return w.title == "Kestrova"; }),
                          others.end());
            EXPECT_LE (others.size(), 1u);
            for (const auto& other : others)
            {
                if (shown.emplace (other.id, other.title).second)
                {
                    quietSince = juce::Time::getMillisecondCounter();
                    writeTestArtefact ("start-up-alert-" + juce::String (shown.size()) + ".png",
                                       shellCaptureWindow (other));
                }
                shellRequestClose (other);
            }
            juce::Thread::sleep (100);
        }

        std::vector<std::string> titles;
        for (const auto& [id, title] : shown)
            titles.push_back (title);
        std::sort (titles.begin(), titles.end());
        EXPECT_EQ (titles, alerts);

        // Where the window is as it closes: the program may still have been placing it when it first showed.
        const auto closing = shellWaitForWindow (program.getPid(), "Kestrova", startTimeout);
        ASSERT_TRUE (closing.has_value());
        closedAt = closing->bounds;
        closeAndWait (program);
    }
}

TEST_F (Program, EndsOnSigtermSighupOrCtrlCAsOnAClosedWindowReleasingTheKeysItHeld)
{
    for (const auto signal : {SIGTERM, SIGHUP, SIGINT})
    {
        SCOPED_TRACE (strsignal (signal));
        endOnSignalHoldingAKey (signal);
    }
}

// A logout sends SIGHUP and then SIGTERM: the second signal, whenever it comes during the shut-down,
// changes nothing.
TEST_F (Program, ASecondSignalDuringTheShutDownLetsItFinish)
{
    endOnSignalHoldingAKey (SIGHUP, SIGTERM);
}

// Ended as soon as its window shows, before the start-up warnings are due, the program leaves nothing
// pending behind: in a build that looks for leaks at exit, it ends cleanly too.
TEST_F (Program, EndsCleanlyBeforeItsStartUpWarningsAreDue)
{
    const ChildEnvironment environment ({{std::string ("ASAN_OPTIONS"), std::string ("detect_leaks=1")}});
    ShellChildProgram program (KESTROVA_EXECUTABLE);
    ASSERT_TRUE (shellWaitForWindow (program.getPid(), "Kestrova", startTimeout).has_value());

    ::kill (program.getPid(), SIGTERM);
    EXPECT_EQ (program.waitForExit (exitTimeout), std::optional<int> (0));
}

// A signal while the start is under way, here restoring a session whose preset holds 10,000 mappings,
// ends the program there and then, before its window comes, and leaves the settings file as it was on
// disk: nothing of the half-built session is written.
TEST_F (Program, ASignalDuringTheStartEndsItAndLeavesTheSettingsAsTheyWere)
{
    juce::ValueTree bank (IDs::PRESET_BANK,
                          {{IDs::id, "long"}, {IDs::name, "Long"}, {IDs::selected_id, "p"}});
    juce::ValueTree preset (IDs::PRESET, {{IDs::id, "p"}, {IDs::name, "Long"}});
    for (int i = 0; i < 10000; ++i)
        preset.appendChild (
            juce::ValueTree (IDs::MAPPING, {{IDs::id, "m" + juce::String (i)}, {IDs::type, 16}}), nullptr);
    bank.appendChild (preset, nullptr);
    ASSERT_TRUE (startWithBank (bank));
    juce::MemoryBlock before;
    ASSERT_TRUE (settingsFile().loadFileAsData (before));

    const ChildEnvironment noController ({{std::string ("KESTROVA_BLUETOOTH"), std::string ("none")}});
    for (const auto signal : {SIGTERM, SIGINT})
    {
        SCOPED_TRACE (strsignal (signal));
        for (const auto& log :
             config.getChildFile ("Brivo Zuvuveriziz").findChildFiles (juce::File::findFiles, false, "*.log"))
            log.deleteFile();

        ShellChildProgram program (KESTROVA_EXECUTABLE);
        // The restore logs its line before the window is built; the program is held there.
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) startTimeout;
        while (program.isRunning() && !readLogs().contains ("New state, prev version") &&
               juce::Time::getMillisecondCounter() < end)
            juce::Thread::sleep (5);
        kill (program.getPid(), SIGSTOP);
        int status = 0;
        waitpid (program.getPid(), &status, WUNTRACED);
        ASSERT_TRUE (readLogs().contains ("New state, prev version"));
        for (const auto& window : shellFindWindowsOfProcess (program.getPid()))
            ASSERT_NE (window.title, "Kestrova") << "the window came before the signal could be sent";

        kill (program.getPid(), signal);
        kill (program.getPid(), SIGCONT);
        EXPECT_EQ (program.waitForExit (exitTimeout), std::optional<int> (128 + signal));
        juce::MemoryBlock after;
        ASSERT_TRUE (settingsFile().loadFileAsData (after));
        EXPECT_TRUE (after == before) << "the settings file changed";
    }
}

std::unique_ptr<ShellChildProgram> Program::startHoldingAKeyAtTimes()
{
    // The one mapping presses Shift+F9 at the top of the simulated controller's sweep and lets go at the
    // next step down.
    juce::ValueTree bank (IDs::PRESET_BANK,
                          {{IDs::id, "keys"}, {IDs::name, "Keys"}, {IDs::selected_id, "held"}});
    juce::ValueTree preset (IDs::PRESET, {{IDs::id, "held"}, {IDs::name, "Held"}});
    preset.appendChild (
        juce::ValueTree (IDs::MAPPING,
                         {{IDs::type, 21}, {IDs::button_event, "1|3"}, {IDs::key_command, "shift + F9"}}),
        nullptr);
    bank.appendChild (preset, nullptr);
    if (!startWithBank (bank))
    {
        ADD_FAILURE() << "the settings could not be prepared";
        return nullptr;
    }

    setenv ("KESTROVA_BLUETOOTH", "sim", 1);
    auto program = std::make_unique<ShellChildProgram> (KESTROVA_EXECUTABLE);
    unsetenv ("KESTROVA_BLUETOOTH");
    return program;
}

std::unique_ptr<ShellChildProgram> Program::startAndStopHoldingAKey()
{
    auto program = startHoldingAKeyAtTimes();
    if (program == nullptr)
        return nullptr;

    // The record names the keys before they go down: a program stopped at any moment with the keys
    // down has them on record.
    const auto recorded = [this]
    {
        const auto record = heldKeysRecord().loadFileAsString();
        return record.contains ("Shift_L") && record.contains ("F9");
    };
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) startTimeout;
    while (program->isRunning() && juce::Time::getMillisecondCounter() < end)
    {
        if (shellKeysDown() == held)
        {
            kill (program->getPid(), SIGSTOP);
            int status = 0;
            waitpid (program->getPid(), &status, WUNTRACED);

            // Requests the program sent just before it stopped may still wait at the server: the keys
            // are read once two readings a moment apart agree.
            auto keys = shellKeysDown();
            for (auto again = keys;; keys = again)
            {
                juce::Thread::sleep (100);
                again = shellKeysDown();
                if (again == keys)
                    break;
            }
            // On a busy machine the keys may have gone up before the stop took hold: wait for the next press.
            if (keys != held)
            {
                kill (program->getPid(), SIGCONT);
                continue;
            }
            EXPECT_TRUE (recorded()) << "the keys went down before the record named them";
            return program;
        }
        juce::Thread::sleep (1);
    }
    return nullptr;
}

void Program::endOnSignalHoldingAKey (int signal, std::optional<int> laterSignal)
{
    const auto stopped = startAndStopHoldingAKey();
    ASSERT_NE (stopped, nullptr);
    auto& program = *stopped;

    kill (program.getPid(), signal);
    kill (program.getPid(), SIGCONT);
    if (laterSignal.has_value())
    {
        const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) exitTimeout;
        while (program.isRunning() && juce::Time::getMillisecondCounter() < until)
        {
            juce::Thread::sleep (30);
            kill (program.getPid(), *laterSignal);
        }
    }
    EXPECT_EQ (program.waitForExit (exitTimeout), std::optional<int> (0));
    EXPECT_EQ (shellKeysDown(), std::vector<std::string>{});
    EXPECT_FALSE (heldKeysRecord().exists());

    // The state was saved as the program's own, in place of the bank it started from.
    const auto settings = readSettings();
    ASSERT_NE (settings, nullptr);
    juce::MemoryBlock state;
    ASSERT_TRUE (state.fromBase64Encoding (settingsValue (*settings, "filterState")));
    EXPECT_EQ (juce::ValueTree::readFromData (state.getData(), state.getSize()).getType(), IDs::KESTROVA);
}

TEST_F (Program, AStartAfterAKilledRunLetsGoOfTheKeysItHeldAndLogsIt)
{
    {
        const auto stopped = startAndStopHoldingAKey();
        ASSERT_NE (stopped, nullptr);
        kill (stopped->getPid(), SIGKILL);
        ASSERT_TRUE (stopped->waitForExit (exitTimeout).has_value());
    }
    // The X server keeps a killed client's keys down.
    ASSERT_EQ (shellKeysDown(), held);

    // No controller this time, so that nothing but the start can let go of the keys.
    setenv ("KESTROVA_BLUETOOTH", "none", 1);
    ShellChildProgram program (KESTROVA_EXECUTABLE);
    unsetenv ("KESTROVA_BLUETOOTH");
    const auto window = shellWaitForWindow (program.getPid(), "Kestrova", startTimeout);
    ASSERT_TRUE (window.has_value());

    EXPECT_EQ (shellKeysDown(), std::vector<std::string>{});
    EXPECT_TRUE (readLogs().contains ("were released: Shift_L, F9")) << readLogs();
    EXPECT_FALSE (heldKeysRecord().exists());
    closeAndWait (program);
}

// ---- Keys that gestures press: the record of held keys under the display's names, and one that
// cannot be written ----

// A run started under another name of the display ("unix:1" for ":1") is killed while it holds keys: a
// start under the usual name finds its record and lets go of them.
TEST_F (Program, AStartUnderAnotherNameOfTheDisplayLetsGoOfTheKeysAKilledRunHeld)
{
    const auto display = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {});
    ASSERT_TRUE (display.startsWithChar (':')) << display;
    {
        const ChildEnvironment otherName ({{"DISPLAY", ("unix" + display).toStdString()}});
        const auto stopped = startAndStopHoldingAKey();
        ASSERT_NE (stopped, nullptr);
        kill (stopped->getPid(), SIGKILL);
        ASSERT_TRUE (stopped->waitForExit (exitTimeout).has_value());
    }
    ASSERT_EQ (shellKeysDown(), held);

    const ChildEnvironment noController ({{std::string ("KESTROVA_BLUETOOTH"), std::string ("none")}});
    ShellChildProgram program (KESTROVA_EXECUTABLE);
    ASSERT_TRUE (shellWaitForWindow (program.getPid(), "Kestrova", startTimeout).has_value());

    EXPECT_EQ (shellKeysDown(), std::vector<std::string>{});
    EXPECT_TRUE (readLogs().contains ("were released: Shift_L, F9")) << readLogs();
    closeAndWait (program);
}

// Keys still go down as the gestures ask, and the user is told once, in a window, that they are not safe
// against a crash, and why.
TEST_F (Program, ARecordOfHeldKeysThatCannotBeWrittenIsToldOnceInAWindow)
{
    // A folder that is not empty stands where the record goes.
    ASSERT_TRUE (heldKeysRecord().getChildFile ("in the way").create().wasOk());
    auto program = startHoldingAKeyAtTimes();
    ASSERT_NE (program, nullptr);

    // Three presses, each a write that fails: a window the second brought would show before the third.
    // The start-up alerts are closed as they show.
    const juce::String title = "Held Keys Not Recorded";
    std::map<unsigned long, ShellTopLevelWindow> told;
    auto presses = 0;
    auto wasHeld = false;
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) startTimeout;
    // A press holds the key for a step of the controller's sweep: the keys are read at every turn, the
    // windows, which take longer to list, at every hundredth.
    for (auto turn = 0;
         program->isRunning() && (presses < 3 || told.empty()) && juce::Time::getMillisecondCounter() < end;
         ++turn)
    {
        const auto isHeld = shellKeysDown() == held;
        presses += isHeld && !wasHeld ? 1 : 0;
        wasHeld = isHeld;
        if (turn % 100 == 0)
        {
            for (const auto& window : shellFindWindowsOfProcess (program->getPid()))
            {
                if (window.title == title.toStdString())
                    told.emplace (window.id, window);
                else if (window.title != "Kestrova")
                    shellRequestClose (window);
            }
        }
        juce::Thread::sleep (1);
    }
    EXPECT_GE (presses, 3);
    ASSERT_EQ (told.size(), 1u);
    writeTestArtefact ("held-keys-not-recorded.png", shellCaptureWindow (told.begin()->second));
    closeAndWait (*program);
    EXPECT_EQ (shellKeysDown(), std::vector<std::string>{});
}

// The main window's commands work from a plug-in window.
TEST_F (Program, TheWindowsKeysWorkInAPluginWindow)
{
    // One preset, whose instrument's window opens at the start.
    juce::ValueTree bank (IDs::PRESET_BANK,
                          {{IDs::id, "windows"}, {IDs::name, "Windows"}, {IDs::selected_id, "synth"}});
    juce::ValueTree preset (IDs::PRESET,
                            {{IDs::id, "synth"}, {IDs::name, "Synth"}, {IDs::open_by_default, true}});
    preset.appendChild (juce::ValueTree (IDs::PLUGIN, {{IDs::id, "Internal-Synthyuvo-9b6f12c5-b26ef015"},
                                                       {IDs::name, "Synthyuvo"}}),
                        nullptr);
    bank.appendChild (preset, nullptr);

    ASSERT_TRUE (startWithBank (bank));
    startWithoutMidi();
    ShellChildProgram program (KESTROVA_EXECUTABLE);
    const auto main = shellWaitForWindow (program.getPid(), "Kestrova", startTimeout);
    const auto plugin = shellWaitForWindow (program.getPid(), "Synthyuvo", startTimeout);
    ASSERT_TRUE (main.has_value() && plugin.has_value());
    ASSERT_TRUE (closeStartUpWarnings (program, {"Kestrova", "Synthyuvo"}, warningsWithoutMidi));

    shellTypeChord (*plugin, {"Control_L", "q"});
    EXPECT_EQ (program.waitForExit (exitTimeout), std::optional<int> (0));
}

// ---- The window's keys after a chord the window manager took ----

namespace
{
// Bounds a wait for the program to answer a key or a window manager to act; it measures nothing.
constexpr auto answerTimeout = 60000;

// The two presets the chord tests start with, the first playing the built-in synthesizer, and the consent
// question answered, so that nothing shows over the window.
juce::ValueTree twoPresetSession()
{
    juce::ValueTree state (IDs::KESTROVA, {{IDs::analytics_enabled, false}});
    juce::ValueTree bank (IDs::PRESET_BANK,
                          {{IDs::id, "chords"}, {IDs::name, "Chords"}, {IDs::selected_id, "synth"}});
    juce::ValueTree synth (IDs::PRESET, {{IDs::id, "synth"}, {IDs::name, "Synth"}});
    synth.appendChild (juce::ValueTree (IDs::PLUGIN, {{IDs::id, "Internal-Synthyuvo-9b6f12c5-b26ef015"},
                                                      {IDs::name, "Synthyuvo"}}),
                       nullptr);
    bank.appendChild (synth, nullptr);
    bank.appendChild (juce::ValueTree (IDs::PRESET, {{IDs::id, "other"}, {IDs::name, "Other"}}), nullptr);
    state.appendChild (bank, nullptr);
    return state;
}

// Where Tab first reaches the header's plug-in window button from the window itself: past the sidebar's
// toggle, the slots A and B, the preset list, the bank's add button, the preset's name and the plug-in box.
constexpr int tabsToThePluginWindowButton = 8;

// Away from every window of the program: nothing the pointer does tells the program of the keyboard.
void parkThePointer()
{
    movePointerOnServer ({0, 0});
}

// Waits until the condition holds; false at the bound.
bool waitUntil (const std::function<bool()>& condition)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) answerTimeout;
    while (!condition() && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep (20);
    return condition();
}

bool focusGoesTo (const ShellTopLevelWindow& window)
{
    return waitUntil ([&] { return shellInputFocus() == window.id; });
}

bool focusLeaves (const ShellTopLevelWindow& window)
{
    return waitUntil ([&] { return shellInputFocus() != window.id; });
}

bool closes (ShellChildProgram& program, const ShellTopLevelWindow& window)
{
    return waitUntil (
        [&]
        {
            const auto windows = shellFindWindowsOfProcess (program.getPid());
            return std::none_of (windows.begin(), windows.end(),
                                 [&] (const auto& w) { return w.id == window.id; });
        });
}

// The window of the program with this title once it shows; none when it does not.
std::optional<ShellTopLevelWindow> opens (ShellChildProgram& program, const std::string& title)
{
    return shellWaitForWindow (program.getPid(), title, answerTimeout);
}

// The same, once the window manager has given it the focus too.
std::optional<ShellTopLevelWindow> opensWithTheFocus (ShellChildProgram& program, const std::string& title)
{
    const auto window = opens (program, title);
    return window.has_value() && focusGoesTo (*window) ? window : std::nullopt;
}

// The control the window's focus mark frames, on the screen, read from the window's pixels in the mark's
// colour; none while no control shows one.
std::optional<juce::Rectangle<int>> focusMarkIn (const ShellTopLevelWindow& window)
{
    const auto image = shellCaptureWindow (window);
    juce::RectangleList<int> mark;
    for (auto y = 0; y < image.getHeight(); ++y)
        for (auto x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y) == Palette::accentLight)
                mark.add ({x, y, 1, 1});
    return mark.isEmpty()
               ? std::nullopt
               : std::optional (mark.getBounds().translated (window.bounds.getX(), window.bounds.getY()));
}

// Tabs from the window itself to the header's plug-in window button and waits until the window shows it
// framed; where it stands, none when no mark shows.
std::optional<juce::Rectangle<int>> tabToThePluginWindowButton (const ShellTopLevelWindow& main)
{
    for (auto tab = 0; tab < tabsToThePluginWindowButton; ++tab)
        typeChordOnServer ({"Tab"});
    std::optional<juce::Rectangle<int>> mark;
    waitUntil ([&] { return (mark = focusMarkIn (main)).has_value(); });
    return mark;
}

// F10, and "About" chosen in the menu with the keys, as a user does it: the About window once it shows with
// the focus, none when the menu did not open or did not wait for the keys.
std::optional<ShellTopLevelWindow> aboutFromTheMenu (ShellChildProgram& program)
{
    typeChordOnServer ({"F10"});
    if (!opens (program, "menu").has_value())
        return std::nullopt;
    // Above "Quit", the last item.
    typeKeysOnServer ({"Up", "Up", "Return"});
    return opensWithTheFocus (program, "About");
}
} // namespace

// A chord the window manager takes swallows the release of its modifiers: the chord is held until the window
// manager has acted, and its modifiers go up while the window manager still holds the keyboard for it. The
// focus comes back to the main window, with the pointer away from every window of the program: F10 opens the
// menu there, which takes the keys, and a preset key and Ctrl+Q work, at once. F10 is also the first key
// after the start, once the window sat idle for seconds.
TEST_F (Program, TheWindowsKeysWorkAtOnceAfterAChordTheWindowManagerTook)
{
    // The start-up warnings come seconds after the window on a busy machine and take the keys: the keys are
    // typed once each has come and gone.
    startWithoutMidi();

    // Each takes the focus away from the main window: to the window the chord then closes, or, when it leaves
    // the main window's desktop, to none of the program's (the main window then stands for it). None when it
    // could not.
    using Leaving = std::function<std::optional<ShellTopLevelWindow> (ShellChildProgram&,
                                                                      const ShellTopLevelWindow& main)>;
    const struct
    {
        const char* name;
        Leaving leave;
        std::vector<std::string> chord;
    } cases[] = {
        {"Alt+F4 on a plug-in window opened by Space",
         [] (ShellChildProgram& program, const ShellTopLevelWindow& main)
         {
             if (!tabToThePluginWindowButton (main).has_value())
                 return std::optional<ShellTopLevelWindow>();
             typeChordOnServer ({"space"});
             return opensWithTheFocus (program, "Synthyuvo");
         },
         {"Alt_L", "F4"}},
        {"Alt+F4 on a plug-in window opened by a click",
         [] (ShellChildProgram& program, const ShellTopLevelWindow& main)
         {
             const auto button = tabToThePluginWindowButton (main);
             if (!button.has_value())
                 return std::optional<ShellTopLevelWindow>();
             shellClick (button->getCentre());
             parkThePointer();
             return opensWithTheFocus (program, "Synthyuvo");
         },
         {"Alt_L", "F4"}},
        {"Alt+F4 on the About window",
         [] (ShellChildProgram& program, const ShellTopLevelWindow&) { return aboutFromTheMenu (program); },
         {"Alt_L", "F4"}},
        {"Ctrl+Alt+Right to another desktop and Ctrl+Alt+Left back",
         [] (ShellChildProgram&, const ShellTopLevelWindow& main)
         {
             typeChordOnServer ({"Control_L", "Alt_L", "Right"}, [&] { focusLeaves (main); });
             return shellInputFocus() != main.id ? std::optional (main) : std::nullopt;
         },
         {"Control_L", "Alt_L", "Left"}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (startWithBank (twoPresetSession()));
        parkThePointer();
        ShellChildProgram program (KESTROVA_EXECUTABLE);
        // Start-up under the sanitizers on a busy machine outlasts any answer to a key.
        ASSERT_TRUE (shellWaitForWindow (program.getPid(), "Kestrova", startTimeout).has_value());
        ASSERT_TRUE (closeStartUpWarnings (program, {"Kestrova"}, warningsWithoutMidi));
        // The window may have been made again meanwhile, under a new id, and the window manager has framed
        // it by now.
        const auto main = opensWithTheFocus (program, "Kestrova");
        ASSERT_TRUE (main.has_value()) << "the main window has not the focus";

        const auto left = c.leave (program, *main);
        if (!left.has_value())
            writeTestArtefact ("chord-not-left.png", shellCaptureWindow (*main));
        ASSERT_TRUE (left.has_value()) << "the focus did not leave the main window";
        typeChordOnServer (c.chord,
                           [&]
                           {
                               if (left->id != main->id)
                                   closes (program, *left);
                               focusGoesTo (*main);
                           });
        ASSERT_TRUE (focusGoesTo (*main)) << "the window manager gave the focus elsewhere";

        typeChordOnServer ({"2"});
        const auto about = aboutFromTheMenu (program);
        EXPECT_TRUE (about.has_value()) << "F10 opened no menu that took the keys";
        if (about.has_value())
        {
            shellRequestClose (*about);
            EXPECT_TRUE (closes (program, *about)) << "the About window did not close";
            EXPECT_TRUE (focusGoesTo (*main)) << "the focus did not come back to the main window";
        }
        typeChordOnServer ({"Control_L", "q"});
        const auto exitCode = program.waitForExit (exitTimeout);
        EXPECT_EQ (exitCode, std::optional<int> (0)) << "Ctrl+Q did not quit";
        if (exitCode != std::optional<int> (0))
            continue;

        const auto settings = readSettings();
        ASSERT_NE (settings, nullptr);
        juce::MemoryBlock saved;
        ASSERT_TRUE (saved.fromBase64Encoding (settingsValue (*settings, "filterState")));
        const auto state = juce::ValueTree::readFromData (saved.getData(), saved.getSize());
        EXPECT_EQ (state.getChildWithName (IDs::PRESET_BANK)[IDs::selected_id].toString(), "other")
            << "the preset key chose no preset";
    }
}
