#include "app/StandaloneFilterApp.h"
#include "app/StandaloneFilterWindow.h"
#include "processor/KestrovaAudioProcessor.h"
#include "tests/app/ShellDesktop.h"
#include "tests/support/MessageLoopWaits.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

// The quit request of the system while a dialog is open: the state is saved, the dialog is dismissed,
// and the request that runs again afterwards ends the program.
TEST (StandaloneFilterApp, QuitRequestDismissesDialogsFirstAndThenQuits)
{
    StandaloneFilterApp app;
    app.initialise ({});
    ASSERT_NE (app.mainWindow, nullptr);
    EXPECT_TRUE (app.mainWindow->isVisible());

    auto* settings = app.appProperties.getUserSettings();
    settings->removeValue ("filterState");

    app.mainWindow->handleMenuResult (StandaloneFilterWindow::about);
    auto& modal = *juce::ModalComponentManager::getInstance();
    ASSERT_EQ (modal.getNumModalComponents(), 1);

    app.systemRequestedQuit();
    EXPECT_TRUE (settings->containsKey ("filterState"));
    EXPECT_EQ (modal.getNumModalComponents(), 0);
    EXPECT_FALSE (juce::MessageManager::getInstance()->hasStopMessageBeenSent());

    EXPECT_TRUE (
        messageLoop::runUntil ([] { return juce::MessageManager::getInstance()->hasStopMessageBeenSent(); }));

    app.shutdown();
    EXPECT_EQ (app.mainWindow, nullptr);
    EXPECT_TRUE (app.createSettingsOptions().getDefaultFile().existsAsFile());
}

// Each stopped the program at every start: an overlong '/' in a value, text beside an element in a
// value (the framework's writer streamed a null pointer), an escaped processing instruction in the
// audio setup (its reader never returned) and text that begins like its binary form. A damaged tag
// dropped the saved bank without a word.
TEST (StandaloneFilterApp, ASettingsFileThatIsNotWellFormedTextIsSetAsideUnread)
{
    const auto settingsFile = StandaloneFilterApp::createSettingsOptions().getDefaultFile();
    const auto aside = settingsFile.getSiblingFile ("Kestrova-unreadable.settings");
    ASSERT_TRUE (settingsFile.getParentDirectory().createDirectory());

    for (const auto* name : {"overlong.settings", "text-beside-element.settings",
                             "escaped-instruction.settings", "not-xml.settings", "damaged-tag.settings"})
    {
        SCOPED_TRACE (name);
        juce::MemoryBlock bytes;
        ASSERT_TRUE (juce::File (test_paths::fixtures)
                         .getChildFile ("settings")
                         .getChildFile (name)
                         .loadFileAsData (bytes));
        ASSERT_TRUE (settingsFile.replaceWithData (bytes.getData(), bytes.getSize()));

        {
            StandaloneFilterApp app;
            EXPECT_FALSE (app.appProperties.getUserSettings()->containsKey ("windowX"));

            // Told once the window stands, with the file that is kept.
            app.initialise ({});
            const auto* processor =
                dynamic_cast<KestrovaAudioProcessor*> (app.mainWindow->getPluginHolder()->processor.get());
            ASSERT_NE (processor, nullptr);
            ASSERT_EQ (processor->getProgramServices().getStartUpNotices().size(), 1u);
            EXPECT_EQ (processor->getProgramServices().getStartUpNotices()[0].message,
                       "The settings file " + settingsFile.getFullPathName() +
                           " could not be read, so the window's place, the audio and MIDI settings and the "
                           "preset bank start from their defaults. It is kept unchanged in " +
                           aside.getFullPathName() + ".");
            app.shutdown();
        }

        juce::MemoryBlock kept;
        ASSERT_TRUE (aside.loadFileAsData (kept));
        EXPECT_EQ (kept, bytes);
        aside.deleteFile();
        settingsFile.deleteFile();
    }
}

// A pipe in place of the settings file stopped the start before any window showed.
TEST (StandaloneFilterApp, ASettingsPathThatIsNoFileIsToldAndLeftAlone)
{
    const auto settingsFile = StandaloneFilterApp::createSettingsOptions().getDefaultFile();
    ASSERT_TRUE (settingsFile.getParentDirectory().createDirectory());
    ASSERT_EQ (::mkfifo (settingsFile.getFullPathName().toRawUTF8(), 0600), 0);

    {
        StandaloneFilterApp app;
        app.initialise ({});
        const auto* processor =
            dynamic_cast<KestrovaAudioProcessor*> (app.mainWindow->getPluginHolder()->processor.get());
        ASSERT_NE (processor, nullptr);
        const auto& notices = processor->getProgramServices().getStartUpNotices();
        ASSERT_EQ (notices.size(), 1u);
        EXPECT_EQ (notices[0].title, "Settings File Left Alone");
        EXPECT_TRUE (notices[0].message.startsWith ("The settings file " + settingsFile.getFullPathName() +
                                                    " is not a regular file."));
        app.mainWindow->getPluginHolder()->savePluginState();
        app.shutdown();
    }

    struct stat status
    {
    };
    ASSERT_EQ (::lstat (settingsFile.getFullPathName().toRawUTF8(), &status), 0);
    EXPECT_TRUE (S_ISFIFO (status.st_mode));
    EXPECT_EQ (
        settingsFile.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles, "Kestrova*.settings"),
        1);
    settingsFile.deleteFile();
}

// A settings file kept as a link (as dotfile managers keep them) stays a link when the program saves.
TEST (StandaloneFilterApp, ALinkedSettingsFileStaysALink)
{
    const auto settingsFile = StandaloneFilterApp::createSettingsOptions().getDefaultFile();
    const auto target = settingsFile.getParentDirectory().getChildFile ("dotfiles/Kestrova.settings");
    ASSERT_TRUE (target.getParentDirectory().createDirectory());
    ASSERT_TRUE (target.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES/>\n"));
    ASSERT_TRUE (target.createSymbolicLink (settingsFile, true));

    {
        StandaloneFilterApp app;
        app.initialise ({});
        app.mainWindow->getPluginHolder()->savePluginState();
        app.shutdown();
    }

    EXPECT_TRUE (settingsFile.isSymbolicLink());
    EXPECT_TRUE (target.loadFileAsString().contains ("filterState"));
    EXPECT_TRUE (target.loadFileAsString().contains ("windowW"));
    settingsFile.deleteFile();
    target.getParentDirectory().deleteRecursively();
}
