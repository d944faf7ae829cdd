#include "tests/app/ShellDesktop.h"
#include "tests/support/TestArtefacts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace
{
// Start-up under the sanitizers takes seconds; these only bound a wait, they measure nothing.
constexpr auto startTimeout = 90000;
constexpr auto exitTimeout = 60000;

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

    void TearDown() override { home.deleteRecursively(); }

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

    // A start-up alert (no MIDI driver, no Bluetooth on this machine) is modal and keeps the main
    // window from closing, so every other window of the program is closed first, as often as one shows.
    static void closeAndWait (ShellChildProgram& program, const ShellTopLevelWindow& window)
    {
        std::optional<int> exitCode;
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) exitTimeout;
        while (!exitCode && juce::Time::getMillisecondCounter() < end)
        {
            for (const auto& other : shellFindWindowsOfProcess (program.getPid()))
                if (other.title != "Kestrova")
                    shellRequestClose (other);
            shellRequestClose (window);
            exitCode = program.waitForExit (1000);
        }
        EXPECT_EQ (exitCode, std::optional<int> (0));
    }

    juce::File home;
    juce::File config;
};
} // namespace

TEST_F (Program, ShowsOneWindowRefusesASecondInstanceAndSavesOnClose)
{
    ShellChildProgram first (KESTROVA_EXECUTABLE);
    auto windows = shellWaitForWindowsOfProcess (first.getPid(), startTimeout);
    ASSERT_EQ (windows.size(), 1u);
    EXPECT_EQ (windows[0].title, "Kestrova");
    // Centred on the screen once the window manager has framed it.
    const auto centred =
        juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea.withSizeKeepingCentre (830,
                                                                                                        670);
    const auto placed = shellWaitForWindow (
        first.getPid(), "Kestrova", [&] (const auto& w) { return w.bounds == centred; }, startTimeout);
    ASSERT_TRUE (placed.has_value());
    EXPECT_EQ (placed->bounds, centred);
    windows[0] = *placed;

    ShellChildProgram second (KESTROVA_EXECUTABLE);
    EXPECT_EQ (second.waitForExit (startTimeout), std::optional<int> (0));
    EXPECT_TRUE (first.isRunning());
    // The start-up alerts (no MIDI driver, no Bluetooth on this machine) are windows of their own.
    const auto mainWindows = [] (std::vector<ShellTopLevelWindow> all)
    {
        all.erase (std::remove_if (all.begin(), all.end(),
                                   [] (const ShellTopLevelWindow& w) { return w.title != "Kestrova"; }),
                   all.end());
        return all;
    };
    EXPECT_EQ (mainWindows (shellFindWindowsOfProcess (first.getPid())).size(), 1u);

    const auto screenshot = shellCaptureWindow (windows[0]);
    EXPECT_TRUE (writeTestArtefact ("main-window.png", screenshot).existsAsFile());

    closeAndWait (first, windows[0]);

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

    closeAndWait (program, windows[0]);

    EXPECT_EQ (oldFile.loadFileAsString(), oldContent);
    const auto settings = readSettings();
    ASSERT_NE (settings, nullptr);
    EXPECT_EQ (settingsValue (*settings, "windowW"), "900");
}
