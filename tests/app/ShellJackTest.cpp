#include "app/AudioDeviceFallback.h"
#include "app/StandaloneFilterApp.h"
#include "tests/app/OwnJackServer.h"
#include "tests/app/ShellDesktop.h"
#include "tests/support/PrivateHome.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <optional>
#include <string>
#include <unistd.h>

namespace
{
// Start-up under the sanitizers takes seconds; these only bound a wait, they measure nothing.
constexpr auto jackProgramStartMs = 90000;
constexpr auto jackProgramExitMs = 60000;

// The whole program in a home of its own, its standard error output in a file.
class ProgramAndJack : public testing::Test
{
protected:
    void SetUp() override { shellCreateWindowProtocolAtoms(); }

    std::unique_ptr<ShellChildProgram> start (const std::vector<std::string>& command = {
                                                  KESTROVA_EXECUTABLE}) const
    {
        const auto savedError = ::dup (STDERR_FILENO);
        const auto errorFile = ::open (errors.getFile().getFullPathName().toRawUTF8(),
                                       O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        // Nothing of this process writes while the redirection stands.
        ::dup2 (errorFile, STDERR_FILENO);
        auto program = std::make_unique<ShellChildProgram> (command);
        ::dup2 (savedError, STDERR_FILENO);
        ::close (savedError);
        ::close (errorFile);
        return program;
    }

    static bool showsMainWindow (ShellChildProgram& program)
    {
        return shellWaitForWindow (program.getPid(), "Kestrova", jackProgramStartMs).has_value();
    }

    // Asks every window of the program to close, the alerts too, until it ends.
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

    // Closes the program's other alerts as they show, as a user does, until one titled `title` shows: an
    // alert of background work waits for those open before it.
    static bool closeOthersUntilShown (ShellChildProgram& program, const std::string& title)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) jackProgramStartMs;
        while (program.isRunning() && juce::Time::getMillisecondCounter() < end)
        {
            for (const auto& window : shellFindWindowsOfProcess (program.getPid()))
            {
                if (window.title == title)
                    return true;
                if (window.title != "Kestrova")
                    shellRequestClose (window);
            }
            juce::Thread::sleep (100);
        }
        return false;
    }

    static juce::String memoryMapOf (const ShellChildProgram& program)
    {
        return juce::File ("/proc/" + juce::String (program.getPid()) + "/maps").loadFileAsString();
    }

    static void chooseJack()
    {
        juce::PropertiesFile settings (StandaloneFilterApp::createSettingsOptions());
        juce::XmlElement jack ("DEVICESETUP");
        jack.setAttribute ("deviceType", "JACK");
        jack.setAttribute ("audioOutputDeviceName", "system");
        settings.setValue ("audioSetup", &jack);
        ASSERT_TRUE (settings.saveIfNeeded());
    }

    static std::unique_ptr<juce::XmlElement> savedAudioSetup()
    {
        const juce::PropertiesFile settings (StandaloneFilterApp::createSettingsOptions());
        return settings.getXmlValue ("audioSetup");
    }

    const PrivateHome home{"kestrova-jack"};
    const juce::TemporaryFile errors{".txt"};
};

struct ProgramOnJack : ProgramAndJack, testing::WithParamInterface<JackKind>
{
};
} // namespace

// With no JACK server running, as on most desktops, the program never loads the JACK library: no client
// to list the JACK devices, none of its threads or files, and nothing of it in the standard error output.
// So too where a PipeWire server runs but the JACK library is jack2's, which finds no server of its own.
TEST_F (ProgramAndJack, WithoutAServerNeverLoadsTheJackLibrary)
{
    for (const auto pipewire : {false, true})
    {
        SCOPED_TRACE (pipewire ? "PipeWire runs, the JACK library is jack2's" : "no server at all");
        std::optional<OwnJackServer> server;
        if (pipewire)
        {
            if (const auto missing = own_jack::whyMissing (JackKind::pipewire); !missing.empty())
                GTEST_SKIP() << missing;
            server.emplace (JackKind::pipewire);
            ASSERT_TRUE (server->answers());
        }
        // jack2's library, whatever the server made the path.
        const ChildEnvironment jack2Library (
            {{"LD_LIBRARY_PATH", ""}, {"JACK_DEFAULT_SERVER", "kestrova-none"}});
        const auto program = start();
        ASSERT_TRUE (showsMainWindow (*program));

        EXPECT_FALSE (memoryMapOf (*program).contains ("libjack"));
        closeAndWait (*program);
        const auto text = errors.getFile().loadFileAsString();
        EXPECT_FALSE (text.containsIgnoreCase ("jack")) << text;
    }
}

// With JACK chosen in the audio settings, the program plays through whichever implementation's server
// answers, as the client "Kestrova". When the server stops, the program says so once and plays through
// ALSA, and JACK stays the choice saved for the next start.
TEST_P (ProgramOnJack, PlaysThroughTheServerAndFallsBackWhenItStops)
{
    if (const auto missing = own_jack::whyMissing (GetParam()); !missing.empty())
        GTEST_SKIP() << missing;
    OwnJackServer server (GetParam());
    ASSERT_TRUE (server.answers());
    chooseJack();

    const auto program = start (server.command ({KESTROVA_EXECUTABLE}));
    ASSERT_TRUE (showsMainWindow (*program));
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) jackProgramStartMs;
    while (server.clientPlayingIntoTheServer().isEmpty() && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep (100);
    EXPECT_EQ (server.clientPlayingIntoTheServer(), "Kestrova") << server.connections();
    EXPECT_TRUE (memoryMapOf (*program).contains ("libjack"));

    server.stop();
    EXPECT_TRUE (closeOthersUntilShown (*program, AudioDeviceFallback::alertTitle)) << "the stop is told";
    closeAndWait (*program);

    const auto saved = savedAudioSetup();
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getStringAttribute ("deviceType"), "JACK");
    EXPECT_EQ (saved->getStringAttribute ("audioOutputDeviceName"), "system");
}

INSTANTIATE_TEST_SUITE_P (Implementations, ProgramOnJack,
                          testing::Values (JackKind::jack2, JackKind::jack1, JackKind::pipewire),
                          [] (const testing::TestParamInfo<JackKind>& info)
                          { return std::string (own_jack::nameOf (info.param)); });
