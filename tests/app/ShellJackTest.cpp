#include "app/StandaloneFilterApp.h"
#include "tests/app/ShellDesktop.h"
#include "tests/support/PrivateHome.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// Start-up under the sanitizers takes seconds; these only bound a wait, they measure nothing.
constexpr auto jackProgramStartMs = 90000;
constexpr auto jackProgramExitMs = 60000;
constexpr auto jackServer = "/usr/bin/jackd";

// A name for a JACK server that no other run on this machine gives its own.
std::string ownServerName (const char* what)
{
    return std::string ("kestrova-test-") + what + "-" + std::to_string (::getpid());
}

// The ports of the JACK server the variables name, each with the ports it is connected to, as
// `jack_lsp -c` lists them.
juce::String jackConnections()
{
    juce::ChildProcess lister;
    if (!lister.start ("jack_lsp -c"))
        return {};
    return lister.readAllProcessOutput();
}

// A JACK server of the test's own, on a clock of its own with no sound card, for as long as this lives;
// clients of this process (and of the programs it starts) find it under its name.
class OwnJackServer
{
public:
    OwnJackServer()
        : environment ({{"JACK_DEFAULT_SERVER", ownServerName ("server")}})
    {
        const auto name = ownServerName ("server");
        const char* arguments[] = {jackServer, "--no-realtime", "--name", name.c_str(),
                                   "-d",       "dummy",         nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        if (posix_spawn (&pid, jackServer, &actions, nullptr, const_cast<char**> (arguments), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy (&actions);
    }

    ~OwnJackServer()
    {
        if (pid <= 0)
            return;
        ::kill (pid, SIGTERM);
        ::waitpid (pid, nullptr, 0);
    }

    // Whether the server lists its ports, or does within the bound.
    bool answers() const
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) jackProgramStartMs;
        while (pid > 0 && !jackConnections().contains ("system:playback_1"))
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;
            juce::Thread::sleep (50);
        }
        return pid > 0;
    }

private:
    const ChildEnvironment environment;
    pid_t pid = -1;
};

// The whole program in a home of its own, its standard error output in a file.
class ProgramAndJack : public testing::Test
{
protected:
    void SetUp() override { shellCreateWindowProtocolAtoms(); }

    std::unique_ptr<ShellChildProgram> start() const
    {
        const auto savedError = ::dup (STDERR_FILENO);
        const auto errorFile = ::open (errors.getFile().getFullPathName().toRawUTF8(),
                                       O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        // Nothing of this process writes while the redirection stands.
        ::dup2 (errorFile, STDERR_FILENO);
        auto program = std::make_unique<ShellChildProgram> (KESTROVA_EXECUTABLE);
        ::dup2 (savedError, STDERR_FILENO);
        ::close (savedError);
        ::close (errorFile);
        return program;
    }

    static bool showsMainWindow (ShellChildProgram& program)
    {
        return shellWaitForWindow (program.getPid(), "Kestrova", jackProgramStartMs).has_value();
    }

    // Asks every window of the program to close, the start-up alerts too, until it ends.
    static void closeAndWait (ShellChildProgram& program)
    {
        std::optional<int> exitCode;
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) jackProgramExitMs;
        while (!exitCode && juce::Time::getMillisecondCounter() < end)
        {
            for (const auto& window : shellFindWindowsOfProcess (program.getPid()))
                shellRequestClose (window);
            exitCode = program.waitForExit (1000);
        }
        EXPECT_EQ (exitCode, std::optional<int> (0));
    }

    static juce::String memoryMapOf (const ShellChildProgram& program)
    {
        return juce::File ("/proc/" + juce::String (program.getPid()) + "/maps").loadFileAsString();
    }

    const PrivateHome home{"kestrova-jack"};
    const juce::TemporaryFile errors{".txt"};
};

// Whether a port of a client other than the server's own is connected to the server's first output.
bool somethingPlaysIntoTheServer()
{
    const auto lines = juce::StringArray::fromLines (jackConnections());
    for (int index = lines.indexOf ("system:playback_1") + 1; index > 0 && index < lines.size(); ++index)
    {
        if (!lines[index].startsWithChar (' '))
            return false;
        if (!lines[index].trim().startsWith ("system:"))
            return true;
    }
    return false;
}
} // namespace

// With no JACK server running, as on most desktops, the program never loads the JACK library: no client
// to list the JACK devices, none of its threads or files, and nothing of it in the standard error output.
TEST_F (ProgramAndJack, WithoutAServerNeverLoadsTheJackLibrary)
{
    const ChildEnvironment noServer ({{"JACK_DEFAULT_SERVER", ownServerName ("none")}});
    const auto program = start();
    ASSERT_TRUE (showsMainWindow (*program));

    EXPECT_FALSE (memoryMapOf (*program).contains ("libjack"));
    closeAndWait (*program);
    const auto text = errors.getFile().loadFileAsString();
    EXPECT_FALSE (text.containsIgnoreCase ("jack")) << text;
}

// With a JACK server running and JACK chosen in the audio settings, the program plays through it.
TEST_F (ProgramAndJack, WithAServerPlaysThroughIt)
{
    if (!juce::File (jackServer).existsAsFile())
        GTEST_SKIP() << "no JACK server is installed";
    const OwnJackServer server;
    ASSERT_TRUE (server.answers());

    juce::PropertiesFile settings (StandaloneFilterApp::createSettingsOptions());
    juce::XmlElement jack ("DEVICESETUP");
    jack.setAttribute ("deviceType", "JACK");
    jack.setAttribute ("audioOutputDeviceName", "system");
    jack.setAttribute ("audioInputDeviceName", "system");
    settings.setValue ("audioSetup", &jack);
    ASSERT_TRUE (settings.saveIfNeeded());

    const auto program = start();
    ASSERT_TRUE (showsMainWindow (*program));
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) jackProgramStartMs;
    while (!somethingPlaysIntoTheServer() && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep (100);
    EXPECT_TRUE (somethingPlaysIntoTheServer()) << jackConnections();
    EXPECT_TRUE (memoryMapOf (*program).contains ("libjack"));
    closeAndWait (*program);
}
