#include "app/StandaloneFilterApp.h"

#include "app/NestedLoopReserve.h"
#include "app/StandaloneFilterWindow.h"
#include "app/TerminationSignals.h"
#include "core/ApplicationInfo.h"
#include "core/FileReplacement.h"
#include "core/Log.h"
#include "core/SettingsFileSaving.h"
#include "core/TextFileCheck.h"
#include "processor/KestrovaAudioProcessor.h"
#include "processor/SetAsideReport.h"
#include "ui/KestrovaEditor.h"

namespace
{
constexpr auto oldSettingsFileName = "Kestrova_0-10.settings";
constexpr auto quitRetryMilliseconds = 100;

juce::File getSettingsFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile (ApplicationInfo::company);
}
} // namespace

StandaloneFilterApp::StandaloneFilterApp()
{
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;

    const auto options = createSettingsOptions();
    const auto file = options.getDefaultFile();
    copyOldSettingsFile (file);
    removeLeftoverTemporaryFiles (file);
    // Checked before anything opens it; the log file opens only with the window.
    settingsUnusable = findUnusableSettingsFile (file);
    if (settingsUnusable.has_value())
        settingsInMemory = std::make_unique<juce::PropertySet>();
    else
        settingsSetAside = setAsideMalformedSettingsFile (file);
    appProperties.setStorageParameters (settingsOptionsSavedHere (options));
}

StandaloneFilterApp::~StandaloneFilterApp()
{
    mainWindow.reset();
}

juce::PropertiesFile::Options StandaloneFilterApp::createSettingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = ApplicationInfo::name;
    options.filenameSuffix = ".settings";
    // Named in full: on this platform the framework would otherwise put the folder in the home
    // folder itself rather than in the user application-data folder.
    options.folderName = getSettingsFolder().getFullPathName();
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    return options;
}

bool StandaloneFilterApp::copyOldSettingsFile (const juce::File& settingsFile)
{
    const auto oldFolder = settingsFile.getParentDirectory().getParentDirectory();
    const auto found = oldFolder.findChildFiles (juce::File::findFiles, false, oldSettingsFileName);
    const auto oldFile = found.isEmpty() ? juce::File() : found.getFirst();

    if (!oldFile.existsAsFile() || settingsFile.existsAsFile())
        return false;

    // Through a temporary file, so that an interrupted copy never leaves a truncated settings file
    // that would stop the next start from copying again.
    if (!settingsFile.getParentDirectory().createDirectory())
        return false;

    juce::MemoryBlock bytes;
    return oldFile.loadFileAsData (bytes) &&
           replaceFileContent (settingsFile, bytes.getData(), bytes.getSize());
}

juce::String StandaloneFilterApp::describeUnhandledException (const std::exception* exception,
                                                              const juce::String& sourceFilename,
                                                              int lineNumber)
{
    const auto text = exception != nullptr ? juce::String (exception->what()) : juce::String ("()");
    return "Unhandled exception: " + text + ", file: " + sourceFilename +
           ", line: " + juce::String (lineNumber);
}

juce::File StandaloneFilterApp::getInstanceLockFile()
{
    return getSettingsFolder().getChildFile (juce::String (ApplicationInfo::name) + ".lock");
}

const juce::String StandaloneFilterApp::getApplicationName()
{
    return ApplicationInfo::name;
}

const juce::String StandaloneFilterApp::getApplicationVersion()
{
    return ApplicationInfo::version;
}

bool StandaloneFilterApp::moreThanOneInstanceAllowed()
{
    // The framework's own instance lock lies in a folder shared by every user of the machine, so one
    // user's running program would silently stop everybody else's. initialiseApp keeps one instance
    // per user instead, with a lock in the user's own folder.
    return true;
}

bool StandaloneFilterApp::initialiseApp()
{
    instanceLock = std::make_unique<juce::InterProcessLock> (getInstanceLockFile().getFullPathName());

    // A second start ends here, without a window; its command line is ignored.
    if (!instanceLock->enter (0))
        return false;

    // The framework's own step adds nothing on this platform beyond what its base does.
    return juce::JUCEApplicationBase::initialiseApp();
}

void StandaloneFilterApp::initialise (const juce::String&)
{
    // Before anything runs the message loop, so that the reserve's turn is an outer one.
    nestedLoopReserve = std::make_unique<NestedLoopReserve>();
    // A signal during start-up ends the program at once; from the window on it closes it.
    terminationSignals = std::make_unique<TerminationSignals> ([this] { closeOnSignal(); });
    mainWindow.reset();
    mainWindow = createWindow();
    if (settingsSetAside.has_value() || settingsUnusable.has_value())
        reportSettingsNotRead();
    terminationSignals->startIsOver();
    mainWindow->setVisible (true);
}

void StandaloneFilterApp::reportSettingsNotRead()
{
    const auto file = createSettingsOptions().getDefaultFile();
    const auto what = "The settings file " + file.getFullPathName();
    constexpr auto startsAfresh =
        "the window's place, the audio and MIDI settings and the preset bank start from their defaults";

    auto* processor = dynamic_cast<KestrovaAudioProcessor*> (mainWindow->getPluginHolder()->processor.get());
    if (settingsUnusable.has_value())
    {
        logMessage ("{} {}; it is left alone", what, *settingsUnusable);
        if (processor != nullptr)
            processor->getProgramServices().addStartUpNotice (
                describeLeftAlone (what, *settingsUnusable, startsAfresh));
        return;
    }

    logMessage (settingsSetAside->describe());
    if (processor != nullptr)
        processor->getProgramServices().addStartUpNotice (
            describeSetAside (what, startsAfresh, settingsSetAside->keptIn));
}

void StandaloneFilterApp::shutdown()
{
    terminationSignals.reset();
    mainWindow.reset();
    if (settingsInMemory != nullptr)
        return;

    // The log file closed with the processor; the failure goes to the error output instead.
    if (const auto saved = saveSettingsIfNeeded (*appProperties.getUserSettings()); saved.failed())
        juce::Logger::outputDebugString ("Could not save the settings to " +
                                         createSettingsOptions().getDefaultFile().getFullPathName() + ": " +
                                         saved.getErrorMessage());
}

void StandaloneFilterApp::anotherInstanceStarted (const juce::String&) {}

void StandaloneFilterApp::systemRequestedQuit()
{
    // Nobody may be there to answer a question: a session that cannot be saved is told.
    if (mainWindow != nullptr)
        if (auto* holder = mainWindow->getPluginHolder())
            if (const auto saved = holder->saveSessionToQuit(); saved.failed())
                SessionQuit::tellNotSaved (holder->getSettingsFile(), saved.getErrorMessage());

    // Open dialogs are dismissed first; the quit is asked again once they have gone.
    dropAlerts();
    if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        juce::Timer::callAfterDelay (quitRetryMilliseconds,
                                     []
                                     {
                                         if (auto* app = juce::JUCEApplicationBase::getInstance())
                                             app->systemRequestedQuit();
                                     });
        return;
    }

    quit();
}

void StandaloneFilterApp::closeOnSignal()
{
    dropAlerts();
    // The dialogs dismissed have gone by the next turn of the message loop, after their callbacks.
    if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        juce::MessageManager::callAsync (
            []
            {
                if (auto* app = dynamic_cast<StandaloneFilterApp*> (getInstance()))
                    app->closeOnSignal();
            });
        return;
    }

    if (mainWindow != nullptr)
        mainWindow->closeProgram (SessionQuit::WhenNotSaved::tell);
    else
        quit();
}

void StandaloneFilterApp::dropAlerts()
{
    if (mainWindow == nullptr)
        return;
    if (auto* content =
            dynamic_cast<StandaloneFilterWindow::MainContentComponent*> (mainWindow->getContentComponent()))
        if (auto* editor = dynamic_cast<KestrovaEditor*> (content->getEditor()))
            editor->getAlerts().dropAll();
}

void StandaloneFilterApp::unhandledException (const std::exception* exception,
                                              const juce::String& sourceFilename, int lineNumber)
{
    juce::Logger::writeToLog (describeUnhandledException (exception, sourceFilename, lineNumber));
}

std::unique_ptr<StandaloneFilterWindow> StandaloneFilterApp::createWindow()
{
    return std::make_unique<StandaloneFilterWindow> (
        getApplicationName(),
        juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
        settingsInMemory != nullptr ? settingsInMemory.get() : appProperties.getUserSettings(), false);
}
