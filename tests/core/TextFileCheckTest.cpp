#include "core/TextFileCheck.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
juce::File settingsFixture (const char* name)
{
    return juce::File (test_paths::fixtures).getChildFile ("settings").getChildFile (name);
}

struct SettingsFileCheck : ::testing::Test
{
    juce::TemporaryFile folder;
    juce::File file;

    void SetUp() override
    {
        ASSERT_TRUE (folder.getFile().createDirectory());
        file = folder.getFile().getChildFile ("Kestrova.settings");
    }

    void TearDown() override { folder.getFile().deleteRecursively(); }

    juce::File aside() const { return folder.getFile().getChildFile ("Kestrova-unreadable.settings"); }
};
} // namespace

// Each of these stopped the program at every start, or at every save, once the framework read it.
TEST_F (SettingsFileCheck, SetsAsideWhatTheFrameworksWriterNeverProduces)
{
    for (const auto* name : {"text-beside-element.settings", "escaped-instruction.settings",
                             "escaped-text-beside-element.settings", "instruction-inside.settings",
                             "overlong.settings", "two-elements-in-a-value.settings", "not-xml.settings"})
    {
        SCOPED_TRACE (name);
        juce::MemoryBlock bytes;
        ASSERT_TRUE (settingsFixture (name).loadFileAsData (bytes));
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

        const auto report = setAsideMalformedSettingsFile (file);
        EXPECT_TRUE (report.contains ("is not well-formed text or XML; it is kept in")) << report;
        EXPECT_FALSE (file.exists());

        juce::MemoryBlock kept;
        ASSERT_TRUE (aside().loadFileAsData (kept));
        EXPECT_EQ (kept, bytes);
        aside().deleteFile();
    }
}

TEST_F (SettingsFileCheck, KeepsWhatTheFrameworkWritesAndAnEmptyFile)
{
    {
        juce::PropertiesFile settings (file, {});
        settings.setValue ("windowX", 120);
        juce::XmlElement setup ("DEVICESETUP");
        setup.createNewChildElement ("MIDIINPUT")->setAttribute ("identifier", "a < b & \"c\"");
        settings.setValue ("audioSetup", &setup);
        settings.setValue ("filterState", "12.ABCDEFGHIJKLMNOP");
        ASSERT_TRUE (settings.saveIfNeeded());
    }
    EXPECT_EQ (setAsideMalformedSettingsFile (file), juce::String());
    EXPECT_TRUE (file.existsAsFile());

    ASSERT_TRUE (file.replaceWithText ({}));
    EXPECT_EQ (setAsideMalformedSettingsFile (file), juce::String());
    EXPECT_TRUE (file.existsAsFile());

    EXPECT_EQ (setAsideMalformedSettingsFile (file.getSiblingFile ("absent.settings")), juce::String());
}

TEST (TextFileCheck, XmlSettingsAndFeedsAreReadThroughTheGuardedParser)
{
    juce::PropertySet settings;
    settings.setValue ("refused", "<a><?x?>t</a>");
    settings.setValue ("setup", "<DEVICESETUP audioOutputDeviceName=\"Out\"/>");

    EXPECT_EQ (readXmlSetting (settings, "refused"), nullptr);
    EXPECT_EQ (readXmlSetting (settings, "absent"), nullptr);
    const auto setup = readXmlSetting (settings, "setup");
    ASSERT_NE (setup, nullptr);
    EXPECT_EQ (setup->getStringAttribute ("audioOutputDeviceName"), "Out");

    const auto bytes = [] (const char* text) { return juce::MemoryBlock (text, std::strlen (text)); };
    EXPECT_EQ (parseXmlBytesFromOutside (bytes ("<s><?" "?>l")), nullptr);
    EXPECT_EQ (parseXmlBytesFromOutside (bytes ("<rss>\xc0\xaf</rss>")), nullptr);
    EXPECT_NE (parseXmlBytesFromOutside (bytes ("\xef\xbb\xbf<rss/>")), nullptr);
}
