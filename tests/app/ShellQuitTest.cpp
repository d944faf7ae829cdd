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

// The whole program in a home of its own, with a limit on the size of its files as `ulimit -f` sets.
class ProgramUnderAFileSizeLimit : public testing::Test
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
