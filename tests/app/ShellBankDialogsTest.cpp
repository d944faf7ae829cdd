#include "core/IdentifiersModel.h"
#include "tests/app/ShellDesktop.h"
#include "tests/support/PrivateHome.h"
#include "tests/support/ServerInput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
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

    PrivateHome home{"kestrova-dialogs"};
    std::optional<ChildEnvironment> environment;
};
} // namespace

// "Save the session" by keyboard on a busy machine: Ctrl+S, a pause as the user reads the dialog, a
// dotted name typed and Return. The file written is that name whole, with ".xml", and not the name
// the dialog proposed.
TEST_F (BankDialogsProgram, SaveTheSessionWritesTheNameTypedOnABusyMachine)
{
    ShellChildProgram program (KESTROVA_EXECUTABLE);
    const auto main = shellWaitForWindow (
        program.getPid(), "Kestrova", [] (const auto&) { return true; }, startBoundMs);
    ASSERT_TRUE (main.has_value());
    closeStartUpWarnings (program, warningsWithoutDevices);

    const auto typed = homeFolder().getChildFile ("gig 14.12.xml");
    const auto proposed = homeFolder().getChildFile ("Default Preset Bank.xml");
    {
        const BusyMachine busy;
        shellTypeChord (*main, {"Control_L", "s"});
        ASSERT_TRUE (
            shellWaitForWindow (
                program.getPid(), "Save the session", [] (const auto&) { return true; }, startBoundMs)
                .has_value());
        juce::Thread::sleep (2000);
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

// Bluetooth switched off by the user ("runs without Bluetooth at all") is no fault to warn of at start.
TEST_F (BankDialogsProgram, BluetoothSwitchedOffGivesNoBluetoothWarning)
{
    ShellChildProgram program (KESTROVA_EXECUTABLE);
    ASSERT_TRUE (shellWaitForWindow (
                     program.getPid(), "Kestrova", [] (const auto&) { return true; }, startBoundMs)
                     .has_value());

    // A Bluetooth warning would come first, ahead of the other start-up warnings.
    const auto shown = closeStartUpWarnings (program, warningsWithoutDevices);
    EXPECT_EQ (shown, warningsWithoutDevices);
    closeAndWait (program);
}
