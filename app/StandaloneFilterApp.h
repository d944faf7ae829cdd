#pragma once

#include "core/TextFileCheck.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

class NestedLoopReserve;
class StandaloneFilterWindow;
class TerminationSignals;

// The root of the program: owns the user settings file and the main window, keeps one instance per
// user, and copies the settings of version 0.10 into place on the first start of this version.
class StandaloneFilterApp : public juce::JUCEApplication
{
public:
    StandaloneFilterApp();
    ~StandaloneFilterApp() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;
    void unhandledException (const std::exception* exception, const juce::String& sourceFilename,
                             int lineNumber) override;

    virtual std::unique_ptr<StandaloneFilterWindow> createWindow();

    // Storage options of the settings file "Kestrova.settings" in the folder "Brivo Zuvuveriziz" of the
    // user application-data folder.
    static juce::PropertiesFile::Options createSettingsOptions();

    // Copies "Kestrova_0-10.settings" from the folder two levels above the settings file to the
    // settings file's path when that file does not exist yet; the old file stays. True when copied.
    static bool copyOldSettingsFile (const juce::File& settingsFile);

    // The text logged for an exception that reached the message loop.
    static juce::String describeUnhandledException (const std::exception* exception,
                                                    const juce::String& sourceFilename, int lineNumber);

    // The file whose lock marks the running instance of this user.
    static juce::File getInstanceLockFile();

    juce::ApplicationProperties appProperties;
    std::unique_ptr<StandaloneFilterWindow> mainWindow;

private:
    bool initialiseApp() override;
    // Ends the program as a close of the main window does, once open dialogs have gone.
    void closeOnSignal();
    // Logs the settings file set aside or left alone at start and has the window tell the user.
    void reportSettingsNotRead();
    // The window's warnings, shown and waiting, go at once: each would come up as the one before is
    // dismissed.
    void dropAlerts();

    std::unique_ptr<juce::InterProcessLock> instanceLock;
    std::unique_ptr<NestedLoopReserve> nestedLoopReserve;
    std::unique_ptr<TerminationSignals> terminationSignals;
    // The settings file when its check set it aside; logged and told once the window stands.
    std::optional<SetAsideFile> settingsSetAside;
    // Why the settings path is left alone (not a readable file); the settings then live in memory.
    std::optional<juce::String> settingsUnusable;
    std::unique_ptr<juce::PropertySet> settingsInMemory;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneFilterApp)
};
