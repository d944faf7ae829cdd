#include "app/SessionQuit.h"
#include "app/StandaloneFilterApp.h"
#include "tests/app/ShellDesktop.h"
#include "tests/support/PrivateHome.h"
#include "tests/support/ServerInput.h"
#include "tests/support/TestArtefacts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <sys/resource.h>
#include <unistd.h>

namespace
{
// Start-up under the sanitizers takes seconds; these only bound a wait, they measure nothing.
constexpr auto programStartMs = 90000;
constexpr auto programExitMs = 60000;

// The whole program in a home of its own.
class QuittingProgram : public testing::Test
{
protected:
    void SetUp() override { shellCreateWindowProtocolAtoms(); }

    static juce::File settingsFile() { return StandaloneFilterApp::createSettingsOptions().getDefaultFile(); }

    static juce::String readLogs()
    {
        juce::String text;
        for (const auto& log :
             settingsFile().getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.log"))
            text << log.loadFileAsString();
        return text;
    }

    const PrivateHome home{"kestrova-quit"};
    // The program's standard error output.
    const juce::TemporaryFile errorOutput{".txt"};
    const juce::File errors = errorOutput.getFile();
};

// The same, with a limit on the size of its files as `ulimit -f` sets (LimitedProgram).
class ProgramUnderAFileSizeLimit : public QuittingProgram
{
};

// The settings the program starts from in the tests below, small enough to lie within the limit.
constexpr auto smallSettings = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n"
                               "  <VALUE name=\"windowW\" val=\"830\"/>\n</PROPERTIES>\n";
// Room for the log, not for the session: the settings file with the session is ten times larger.
constexpr rlim_t fileSizeLimit = 16384;
constexpr auto notSaved = "the file would be larger than the system allows";

// The program as a shell under `ulimit -f` starts it, from the small settings: no file of it can grow
// past the limit, a write past it raises SIGXFSZ as the shell leaves that signal, and its standard error
// output goes to `errors`.
class LimitedProgram
{
public:
    LimitedProgram (const juce::File& settingsFile, const juce::File& errors)
    {
        if (!settingsFile.getParentDirectory().createDirectory() ||
            !settingsFile.replaceWithText (smallSettings, false, false, "\n"))
            return;

        rlimit previous{};
        ::getrlimit (RLIMIT_FSIZE, &previous);
        auto limited = previous;
        limited.rlim_cur = fileSizeLimit;
        const auto previousHandler = std::signal (SIGXFSZ, SIG_DFL);
        const auto savedError = ::dup (STDERR_FILENO);
        const auto errorFile =
            ::open (errors.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);

        // Nothing of this process writes while the limit and the redirection stand.
        ::dup2 (errorFile, STDERR_FILENO);
        ::setrlimit (RLIMIT_FSIZE, &limited);
        program = std::make_unique<ShellChildProgram> (KESTROVA_EXECUTABLE);
        ::setrlimit (RLIMIT_FSIZE, &previous);
        ::dup2 (savedError, STDERR_FILENO);

        ::close (savedError);
        ::close (errorFile);
        std::signal (SIGXFSZ, previousHandler);
    }

    std::unique_ptr<ShellChildProgram> program;
};

// Whether the program shows a window with this title, or does within the time; a menu's is "menu".
bool showsWindow (ShellChildProgram& program, const std::string& title, int timeoutMilliseconds = 0)
{
    return shellWaitForWindow (program.getPid(), title, timeoutMilliseconds).has_value();
}

// Waits until the program shows no window with this title.
bool waitUntilGone (ShellChildProgram& program, const std::string& title)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) programExitMs;
    while (showsWindow (program, title) && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep (100);
    return !showsWindow (program, title);
}

// Waits until the window with this title has the X server's input focus, as the window manager gives it
// when the window shows; the window, or none.
std::optional<ShellTopLevelWindow> waitForFocus (ShellChildProgram& program, const std::string& title)
{
    return shellWaitForWindow (
        program.getPid(), title, [] (const auto& window) { return shellInputFocus() == window.id; },
        programStartMs);
}

// Waits until the X server sends the window a press of the key, as it does while the key is held and
// repeats into the window with the focus.
bool waitForPressSentTo (const ShellTopLevelWindow& window, const std::string& keyName)
{
    KeyPressesSentTo presses (window.id, keyName);
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) programStartMs;
    while (!presses.heard())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;
        juce::Thread::sleep (20);
    }
    return true;
}

// Asks the program to quit until its question shows, closing every other window but the main one as it
// comes (the start-up alerts, the alert of a failed save), since a modal alert would take the keys; the
// question, or nothing when the program never asked.
std::optional<ShellTopLevelWindow> askUntilTheQuitQuestionShows (ShellChildProgram& program,
                                                                 const std::function<void()>& askToQuit)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) programStartMs;
    while (program.isRunning() && juce::Time::getMillisecondCounter() < end)
    {
        for (const auto& window : shellFindWindowsOfProcess (program.getPid()))
            if (window.title != "Kestrova" && window.title != SessionQuit::questionTitle)
                shellRequestClose (window);
        askToQuit();

        const auto question = shellWaitForWindow (program.getPid(), SessionQuit::questionTitle, 3000);
        if (question.has_value())
            return question;
    }
    return std::nullopt;
}
} // namespace

// A write past the limit fails as on a full disk: the program starts and runs, and a quit that cannot save
// the session asks whether to quit without it or stay, whether it comes from the close button, Ctrl+Q or
// the menu's Quit. The settings file stays as it was, whole.
TEST_F (ProgramUnderAFileSizeLimit, AQuitThatCannotSaveAsksFirstAndTheSettingsStayWhole)
{
    LimitedProgram limited (settingsFile(), errors);
    ASSERT_NE (limited.program, nullptr);
    auto& program = *limited.program;
    const auto main = shellWaitForWindow (program.getPid(), "Kestrova", programStartMs);
    ASSERT_TRUE (main.has_value());

    struct Way
    {
        const char* what;
        std::function<void()> askToQuit;
        // The key that answers the question: Return and Escape stay, q quits without saving.
        std::string answer;
    };
    const std::vector<Way> ways{{"the close button", [&] { shellRequestClose (*main); }, "Return"},
                                {"Ctrl+Q",
                                 [&] {
                                     shellTypeChord (*main, {"Control_L", "q"});
                                 },
                                 "Escape"},
                                {"the menu's Quit, the last item",
                                 [&]
                                 {
                                     // Up and Return choose in the menu only once it is open.
                                     shellTypeChord (*main, {"F10"});
                                     if (!showsWindow (program, "menu", 3000))
                                         return;
                                     shellTypeChord (*main, {"Up"});
                                     shellTypeChord (*main, {"Return"});
                                 },
                                 "q"}};
    for (const auto& way : ways)
    {
        SCOPED_TRACE (way.what);
        const auto question = askUntilTheQuitQuestionShows (program, way.askToQuit);
        ASSERT_TRUE (question.has_value())
            << "no question; the program " << (program.isRunning() ? "runs" : "ended");
        // Drawn and taking keys once the window manager has shown it.
        juce::Thread::sleep (1000);
        const auto stays = way.answer != "q";
        if (stays)
            writeTestArtefact ("quit-question.png", shellCaptureWindow (*question));

        // The answer is typed again until the question has gone: keys sent before it took the focus are lost.
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) programExitMs;
        while (program.isRunning() && showsWindow (program, SessionQuit::questionTitle) &&
               juce::Time::getMillisecondCounter() < end)
        {
            // A menu opened by a late F10 would take the keys, and so would an alert come after the question
            // (the background save's failure), which the user closes first.
            if (showsWindow (program, "menu"))
                shellTypeChord (*main, {"Escape"});
            for (const auto& window : shellFindWindowsOfProcess (program.getPid()))
                if (window.title != "Kestrova" && window.title != SessionQuit::questionTitle &&
                    window.title != "menu")
                    shellRequestClose (window);
            shellFocus (*question);
            pressAndHoldOnServer (way.answer);
            juce::Thread::sleep (1000);
        }
        EXPECT_FALSE (showsWindow (program, SessionQuit::questionTitle));
        if (stays)
        {
            EXPECT_FALSE (program.waitForExit (500).has_value()) << "\"Stay\" keeps the program running";
        }
    }
    EXPECT_EQ (program.waitForExit (programExitMs), std::optional<int> (0));

    EXPECT_EQ (settingsFile().loadFileAsString(), smallSettings);
    EXPECT_TRUE (readLogs().contains (juce::String ("for the quit: ") + notSaved)) << readLogs();
}

// A signal finds nobody to ask: the program ends, and says why in the log and on the standard error output.
TEST_F (ProgramUnderAFileSizeLimit, ASignalEndsItAndTellsWhyTheSessionWasNotSaved)
{
    LimitedProgram limited (settingsFile(), errors);
    ASSERT_NE (limited.program, nullptr);
    auto& program = *limited.program;
    ASSERT_TRUE (shellWaitForWindow (program.getPid(), "Kestrova", programStartMs).has_value());

    ::kill (program.getPid(), SIGTERM);

    EXPECT_EQ (program.waitForExit (programExitMs), std::optional<int> (0));
    EXPECT_EQ (settingsFile().loadFileAsString(), smallSettings);
    EXPECT_TRUE (errors.loadFileAsString().contains ("The session could not be saved to " +
                                                     settingsFile().getFullPathName() + ": " + notSaved))
        << errors.loadFileAsString();
    EXPECT_TRUE (readLogs().contains (juce::String (notSaved) + "; the program ends without it"))
        << readLogs();
}

// Ctrl+Q asks, and the hand lets go of the chord in either order after Q has repeated into the question: the
// Q that was down when the question opened is no answer, so the user still chooses, here "Stay" by Escape.
// A Q pressed while the question is up quits without saving.
TEST_F (ProgramUnderAFileSizeLimit, TheQOfCtrlQIsNoAnswerToTheQuestionItOpened)
{
    LimitedProgram limited (settingsFile(), errors);
    ASSERT_NE (limited.program, nullptr);
    auto& program = *limited.program;
    const auto main = shellWaitForWindow (program.getPid(), "Kestrova", programStartMs);
    ASSERT_TRUE (main.has_value());

    constexpr auto quitWithoutSaving = "The user quits without saving the session";
    const struct
    {
        const char* order;
        std::vector<std::string> letGo;
    } cases[] = {{"Ctrl let go first", {"Control_L", "q"}}, {"Q let go first", {"q", "Control_L"}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.order);
        HeldKeysOnServer hand;
        const auto question = askUntilTheQuitQuestionShows (program,
                                                            [&]
                                                            {
                                                                hand.release ("q");
                                                                hand.release ("Control_L");
                                                                shellFocus (*main);
                                                                hand.press ("Control_L");
                                                                hand.press ("q");
                                                            });
        ASSERT_TRUE (question.has_value());
        ASSERT_TRUE (waitForFocus (program, SessionQuit::questionTitle).has_value());

        auto qHeld = true;
        for (const auto& key : c.letGo)
        {
            if (qHeld)
            {
                ASSERT_TRUE (waitForPressSentTo (*question, "q")) << "Q never repeated into the question";
            }
            hand.release (key);
            qHeld = qHeld && key != "q";
        }
        typeKeysOnServer ({"Escape"});

        EXPECT_TRUE (waitUntilGone (program, SessionQuit::questionTitle));
        EXPECT_FALSE (readLogs().contains (quitWithoutSaving));
        ASSERT_TRUE (program.isRunning());
    }

    const auto question = askUntilTheQuitQuestionShows (program,
                                                        [&] {
                                                            shellTypeChord (*main, {"Control_L", "q"});
                                                        });
    ASSERT_TRUE (question.has_value());
    ASSERT_TRUE (waitForFocus (program, SessionQuit::questionTitle).has_value());
    typeKeysOnServer ({"q"});
    EXPECT_EQ (program.waitForExit (programExitMs), std::optional<int> (0));
    EXPECT_TRUE (readLogs().contains (quitWithoutSaving));
}

// The background save fails while the quit's question is open (the settings file has turned into a folder):
// its "Save Failed" waits until the question is answered, so the Return the user types answers the question
// with "Stay", and then the user is told.
TEST_F (QuittingProgram, ASaveThatFailsWhileTheQuestionIsOpenIsToldOnceItIsAnswered)
{
    // Without sound, MIDI or Bluetooth the program warns of exactly these at start.
    const auto noDevices =
        juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("no-devices.conf");
    ASSERT_TRUE (noDevices.replaceWithText ("# nothing\n"));
    const ChildEnvironment environment (
        {{"ALSA_CONFIG_PATH", noDevices.getFullPathName().toStdString()}, {"KESTROVA_BLUETOOTH", "none"}});
    ShellChildProgram program (KESTROVA_EXECUTABLE);
    const auto main = shellWaitForWindow (program.getPid(), "Kestrova", programStartMs);
    ASSERT_TRUE (main.has_value());
    std::vector<std::string> warned;
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) programStartMs;
    while (warned.size() < 2 && juce::Time::getMillisecondCounter() < end)
    {
        for (const auto& window : shellFindWindowsOfProcess (program.getPid()))
            if (window.title != "Kestrova")
            {
                if (std::find (warned.begin(), warned.end(), window.title) == warned.end())
                    warned.push_back (window.title);
                shellRequestClose (window);
            }
        juce::Thread::sleep (100);
    }
    ASSERT_EQ (warned, (std::vector<std::string>{"MIDI Driver Error", "No Audio Output"}));

    // A change (the consent overlay of a first start closed), and a background save that wrote it: the next
    // comes ten seconds later.
    shellTypeChord (*main, {"Escape"});
    const auto written = settingsFile().getLastModificationTime();
    while (settingsFile().getLastModificationTime() == written && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep (100);
    ASSERT_NE (settingsFile().getLastModificationTime(), written);

    // A folder where the settings file was, and the next preset: a change the quit cannot save.
    ASSERT_TRUE (settingsFile().deleteFile() && settingsFile().createDirectory().wasOk());
    shellTypeChord (*main, {"Down"});
    shellTypeChord (*main, {"Control_L", "q"});
    ASSERT_TRUE (waitForFocus (program, SessionQuit::questionTitle).has_value());
    constexpr auto saveFailed = "Could not save the settings to";
    ASSERT_FALSE (readLogs().contains (saveFailed))
        << "the background save failed before the question opened";

    while (!readLogs().contains (saveFailed) && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep (100);
    ASSERT_TRUE (readLogs().contains (saveFailed));
    typeKeysOnServer ({"Return"});

    EXPECT_TRUE (waitUntilGone (program, SessionQuit::questionTitle)) << "Return answered another alert";
    const auto told = shellWaitForWindow (program.getPid(), "Save Failed", programExitMs);
    EXPECT_TRUE (told.has_value());
    EXPECT_TRUE (program.isRunning());

    // With the file back, the program closes and saves.
    ASSERT_TRUE (settingsFile().deleteRecursively());
    if (told.has_value())
        shellRequestClose (*told);
    ASSERT_TRUE (waitUntilGone (program, "Save Failed"));
    shellRequestClose (*main);
    EXPECT_EQ (program.waitForExit (programExitMs), std::optional<int> (0));
    EXPECT_TRUE (settingsFile().existsAsFile());
}
