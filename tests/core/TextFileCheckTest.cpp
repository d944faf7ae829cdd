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

// Each of these stopped the program at every start, or at every save, once the framework read it, or
// lost a setting in silence.
TEST_F (SettingsFileCheck, SetsAsideWhatTheFrameworksWriterNeverProduces)
{
    for (const auto* name : {"text-beside-element.settings", "escaped-instruction.settings",
                             "escaped-text-beside-element.settings", "instruction-inside.settings",
                             "overlong.settings", "two-elements-in-a-value.settings", "not-xml.settings",
                             "damaged-tag.settings", "damaged-attribute.settings"})
    {
        SCOPED_TRACE (name);
        juce::MemoryBlock bytes;
        ASSERT_TRUE (settingsFixture (name).loadFileAsData (bytes));
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

        const auto setAside = setAsideMalformedSettingsFile (file);
        ASSERT_TRUE (setAside.has_value());
        EXPECT_EQ (setAside->file, file);
        EXPECT_EQ (setAside->keptIn, aside());
        EXPECT_EQ (setAside->describe(), "The file " + file.getFullPathName() +
                                             " is not well-formed text or XML; it is kept in " +
                                             aside().getFullPathName() + " and not read");
        EXPECT_FALSE (file.exists());

        juce::MemoryBlock kept;
        ASSERT_TRUE (aside().loadFileAsData (kept));
        EXPECT_EQ (kept, bytes);
        aside().deleteFile();
    }
}

// The files as the framework writes them, from every kind of value the program keeps (a path, device and
// plug-in names, numbers), whatever characters they hold; each is read back and saved again.
TEST_F (SettingsFileCheck, KeepsWhatTheFrameworkWritesAndAnEmptyFile)
{
    const auto odd = juce::String::fromUTF8 ("a <? b & \"c\" 'd' &#x \xc3\xa9 <e/> \x01");
    for (const auto& text : {odd, "<" + odd, juce::String ("<?x?>"), juce::String ("&#x")})
    {
        SCOPED_TRACE (text);
        {
            juce::PropertiesFile settings (file, {});
            settings.setValue ("windowX", 120);
            settings.setValue ("lastSaveFile", "/home/" + text + ".xml");
            juce::XmlElement setup ("DEVICESETUP");
            setup.setAttribute ("audioOutputDeviceName", text);
            setup.createNewChildElement ("MIDIINPUT")->setAttribute ("identifier", text);
            setup.createNewChildElement ("NOTE")->addTextElement (text);
            settings.setValue ("audioSetup", &setup);
            juce::KnownPluginList plugins;
            juce::PluginDescription description;
            description.name = text;
            description.fileOrIdentifier = "/usr/lib/vst3/" + text + ".vst3";
            plugins.addType (description);
            settings.setValue ("pluginList", plugins.createXml().get());
            settings.setValue ("filterState", "12.ABCDEFGHIJKLMNOP");
            ASSERT_TRUE (settings.saveIfNeeded());
        }
        EXPECT_FALSE (setAsideMalformedSettingsFile (file).has_value());
        ASSERT_TRUE (file.existsAsFile());

        juce::PropertiesFile reread (file, {});
        EXPECT_EQ (reread.getValue ("lastSaveFile"), "/home/" + text + ".xml");
        const auto setup = readXmlSetting (reread, "audioSetup");
        ASSERT_NE (setup, nullptr);
        EXPECT_EQ (setup->getStringAttribute ("audioOutputDeviceName"), text);
        EXPECT_NE (readXmlSetting (reread, "pluginList"), nullptr);
        reread.setValue ("windowX", 121);
        ASSERT_TRUE (reread.saveIfNeeded());
        EXPECT_FALSE (setAsideMalformedSettingsFile (file).has_value());
    }

    ASSERT_TRUE (file.replaceWithText ({}));
    EXPECT_FALSE (setAsideMalformedSettingsFile (file).has_value());
    EXPECT_TRUE (file.existsAsFile());

    EXPECT_FALSE (setAsideMalformedSettingsFile (file.getSiblingFile ("absent.settings")).has_value());
}

// Deep nesting and a character reference cut short, in the file itself or in a value the framework
// parses again at every save, stopped every start; the file is set aside instead.
TEST_F (SettingsFileCheck, SetsAsideDeepNestingAndReferencesCutShort)
{
    const auto deep = [] (int depth)
    { return juce::String::repeatedString ("<a>", depth) + juce::String::repeatedString ("</a>", depth); };
    struct Case
    {
        juce::String value;
        bool asElement;
    };
    for (const auto& [value, asElement] :
         {Case{deep (50000), true}, Case{deep (1000), false}, Case{"<a>&#x", true}, Case{"<a>&#x", false}})
    {
        SCOPED_TRACE ((asElement ? "element " : "value ") + value.substring (0, 20));
        juce::String text;
        if (asElement)
        {
            text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"audioSetup\">"
                 << value << "</VALUE>\n</PROPERTIES>\n";
        }
        else
        {
            juce::XmlElement properties ("PROPERTIES");
            auto* setting = properties.createNewChildElement ("VALUE");
            setting->setAttribute ("name", "audioSetup");
            setting->setAttribute ("val", value);
            text = properties.toString();
        }
        ASSERT_TRUE (file.replaceWithData (text.toRawUTF8(), text.getNumBytesAsUTF8()));

        const auto setAside = setAsideMalformedSettingsFile (file);
        ASSERT_TRUE (setAside.has_value());
        EXPECT_EQ (setAside->keptIn, aside());
        EXPECT_FALSE (file.exists());
        EXPECT_TRUE (aside().loadFileAsString() == text);
        aside().deleteFile();
    }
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
    EXPECT_EQ (parseXmlBytesFromOutside (bytes ("<s><?"
                                                "?>l")),
               nullptr);
    EXPECT_EQ (parseXmlBytesFromOutside (bytes ("<rss>\xc0\xaf</rss>")), nullptr);
    EXPECT_NE (parseXmlBytesFromOutside (bytes ("\xef\xbb\xbf<rss/>")), nullptr);
}
