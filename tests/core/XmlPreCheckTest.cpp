#include "core/XmlPreCheck.h"
#include "core/TextFileCheck.h"
#include "core/TreeHelpers.h"

#include <gtest/gtest.h>

#include <BinaryData.h>

namespace
{
juce::String nested (int depth, const juce::String& inside = {})
{
    return juce::String::repeatedString ("<a>", depth) + inside +
           juce::String::repeatedString ("</a>", depth);
}

juce::String defaultBankText()
{
    return juce::String::fromUTF8 (BinaryData::default_xml, BinaryData::default_xmlSize);
}
} // namespace

TEST (XmlPreCheck, TakesWhatTheFrameworksWriterMakesAndWellFormedFilesFromOutside)
{
    juce::XmlElement written ("PRESET_BANK");
    auto* preset = written.createNewChildElement ("PRESET");
    preset->setAttribute ("name", juce::String::fromUTF8 ("L\xc3\xa9"
                                                          "ad <?x?> & \"1\" 'q' \x01"));
    preset->addTextElement (juce::String::fromUTF8 ("text < & > \xf0\x9f\x8e\xb9"));

    for (const auto& text : {
             written.toString(),
             defaultBankText(),
             juce::String (
                 "<a b='1' c = \"x > y\"><!-- <b> --><![CDATA[<c>&]]>&amp;&LT;&#233;&#xE9;&#x10FFFF;</a>"),
             juce::String ("\n<!-- before --><a/>\r\n<!-- after -->\n"),
             nested (maximumTreeDepth),
         })
    {
        SCOPED_TRACE (text.substring (0, 80));
        EXPECT_TRUE (isXmlFitToParse (text));
        EXPECT_NE (parseXmlFromOutside (text), nullptr);
    }
}

TEST (XmlPreCheck, RefusesWhatTheFrameworksReaderWouldTakeInPartOrNotSurvive)
{
    struct Case
    {
        const char* what;
        juce::String text;
    };
    for (const auto& c : {
             Case{"one level too deep", nested (maximumTreeDepth + 1)},
             Case{"deep enough to overflow the stack", nested (200000)},
             Case{"a character reference at the end", "<a>&#x"},
             Case{"a cut reference in a value", "<a b=\"&#x\"/>"},
             Case{"a reference without digits", "<a>&#;</a>"},
             Case{"a reference without its semicolon", "<a>&#65 </a>"},
             Case{"a reference to no character", "<a>&#xD800;&#0;</a>"},
             Case{"a reference beyond Unicode", "<a>&#x110000;</a>"},
             Case{"an entity of a document type", "<a>&e;</a>"},
             Case{"a bare ampersand", "<a>fish & chips</a>"},
             Case{"a document type", "<!DOCTYPE a [<!ENTITY e \"<a><a>\">]><a>&e;</a>"},
             Case{"a processing instruction inside", "<a><?x?>t</a>"},
             Case{"a cut end tag", "<a><b/></a"},
             Case{"a missing end tag", "<a><b></b>"},
             Case{"an end tag of another element", "<a><b></a></b>"},
             Case{"a second root", "<a/><b/>"},
             Case{"text after the root", "<a/>more"},
             Case{"an unquoted value", "<a b=1/>"},
             Case{"a value with a raw <", "<a b=\"<\"/>"},
             Case{"a value of too many references",
                  "<a b=\"" + juce::String::repeatedString ("&#233;", 5000) + "\"/>"},
             Case{"no root", "text"},
             Case{"nothing", ""},
         })
    {
        SCOPED_TRACE (c.what);
        EXPECT_FALSE (isXmlFitToParse (c.text));
        EXPECT_EQ (parseXmlFromOutside (c.text), nullptr);
    }
}

// A file cut short anywhere, even inside the last end tags where the framework's reader still finds a
// bank with some of the presets, is refused whole.
TEST (XmlPreCheck, ABankFileCutShortAnywhereIsRefused)
{
    const auto whole = defaultBankText().trimEnd();
    ASSERT_NE (parseXmlFromOutside (whole), nullptr);
    for (auto length = whole.length() - 1; length > whole.length() - 200; --length)
    {
        SCOPED_TRACE (length);
        EXPECT_EQ (parseXmlFromOutside (whole.substring (0, length)), nullptr);
    }
}
