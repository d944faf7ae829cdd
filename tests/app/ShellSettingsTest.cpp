#include "app/StandaloneFilterApp.h"

#include <gtest/gtest.h>

namespace
{
// A user application-data folder of its own.
class SettingsFile : public testing::Test
{
protected:
    void SetUp() override
    {
        config = juce::File::createTempFile ("kestrova-settings");
        ASSERT_TRUE (config.createDirectory());
        newFile = config.getChildFile ("Brivo Zuvuveriziz/Kestrova.settings");
        oldFile = config.getChildFile ("Kestrova_0-10.settings");
    }

    void TearDown() override { config.deleteRecursively(); }

    juce::File config, newFile, oldFile;
};
} // namespace

TEST_F (SettingsFile, LivesInTheUserApplicationDataFolder)
{
    const auto file = StandaloneFilterApp::createSettingsOptions().getDefaultFile();
    const auto expected = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                              .getChildFile ("Brivo Zuvuveriziz/Kestrova.settings");
    EXPECT_EQ (file, expected);
    EXPECT_TRUE (
        file.isAChildOf (juce::File (juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {}))));
}

TEST_F (SettingsFile, OldFileIsCopiedOnlyWhenTheNewOneIsMissing)
{
    struct Case
    {
        const char* name;
        bool oldBesideTheFolder, oldInsideTheFolder, newExists, copied;
    };
    for (const auto& c :
         {Case{"first start", true, false, false, true}, Case{"both present", true, false, true, false},
          Case{"old file next to the new one", false, true, false, false},
          Case{"no old file", false, false, false, false}})
    {
        config.deleteRecursively();
        ASSERT_TRUE (newFile.getParentDirectory().createDirectory());
        if (c.oldBesideTheFolder)
        {
            ASSERT_TRUE (oldFile.replaceWithText ("old"));
        }
        if (c.oldInsideTheFolder)
        {
            ASSERT_TRUE (newFile.getSiblingFile ("Kestrova_0-10.settings").replaceWithText ("old"));
        }
        if (c.newExists)
        {
            ASSERT_TRUE (newFile.replaceWithText ("new"));
        }

        EXPECT_EQ (StandaloneFilterApp::copyOldSettingsFile (newFile), c.copied) << c.name;

        if (c.copied)
        {
            EXPECT_EQ (newFile.loadFileAsString(), "old") << c.name;
        }
        if (c.newExists)
        {
            EXPECT_EQ (newFile.loadFileAsString(), "new") << c.name;
        }
        if (!c.copied && !c.newExists)
        {
            EXPECT_FALSE (newFile.exists()) << c.name;
        }
        if (c.oldBesideTheFolder)
        {
            EXPECT_EQ (oldFile.loadFileAsString(), "old") << c.name;
        }
    }
}

TEST_F (SettingsFile, OldFileIsCopiedIntoAFolderThatDoesNotExistYet)
{
    ASSERT_TRUE (oldFile.replaceWithText ("old"));
    EXPECT_TRUE (StandaloneFilterApp::copyOldSettingsFile (newFile));
    EXPECT_EQ (newFile.loadFileAsString(), "old");
    EXPECT_EQ (newFile.getParentDirectory().findChildFiles (juce::File::findFiles, false).size(), 1);
}

TEST (StandaloneFilterApp, DescribesUnhandledExceptions)
{
    const std::runtime_error error ("bad state");
    EXPECT_EQ (StandaloneFilterApp::describeUnhandledException (&error, "Source.cpp", 42),
               "Unhandled exception: bad state, file: Source.cpp, line: 42");
    EXPECT_EQ (StandaloneFilterApp::describeUnhandledException (nullptr, "Source.cpp", 7),
               "Unhandled exception: (), file: Source.cpp, line: 7");
}
