#include "core/MendedXmlText.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
std::optional<MendedXmlText> mend (const std::string& bytes)
{
    return mendXmlAttributeValues ({reinterpret_cast<const std::uint8_t*> (bytes.data()), bytes.size()});
}

const juce::String mark = juce::String::charToString (0xfffd);
} // namespace

// Values and comments are text of their own: bytes there that are not UTF-8 are mended. Anywhere else they
// are no text this reads, and neither is a zero byte.
TEST (MendedXmlText, ValuesAndCommentsAreMendedAndAnythingElseThatIsNotTextIsRefused)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        std::optional<juce::String> text;
        // The mended attributes, as "element:name".
        juce::StringArray mended;
    };
    const Case cases[] = {
        {"well-formed",
         "<A n=\"K\xc3\xa9\"><B/></A>",
         juce::String::fromUTF8 ("<A n=\"K\xc3\xa9\"><B/></A>"),
         {}},
        {"Latin-1 in values",
         "<A n=\"K\xe9\" id='1'><B/><C x='\xe0"
         "b'/></A>",
         "<A n=\"K" + mark + "\" id='1'><B/><C x='" + mark + "b'/></A>",
         {"0:n", "2:x"}},
        {"an overlong form and a cut sequence",
         "<A n=\"\xc0\x80\" m=\"a\xe2\x82\"/>",
         "<A n=\"" + mark + "\" m=\"a" + mark + mark + "\"/>",
         {"0:n", "0:m"}},
        {"a quote's other kind inside", "<A n=\"it's \xe9\"/>", "<A n=\"it's " + mark + "\"/>", {"0:n"}},
        {"a comment and the declaration",
         "<?xml version=\"1.0\"?><!-- Caf\xe9 <B n=\"\xe9\"> --><A/>",
         "<?xml version=\"1.0\"?><!-- Caf" + mark + " <B n=\"" + mark + "\"> --><A/>",
         {}},
        {"byte-order mark", "\xEF\xBB\xBF<A n=\"\xe9\"/>", "<A n=\"" + mark + "\"/>", {"0:n"}},
        {"in a tag's name", "<A\xe9 n=\"x\"/>", std::nullopt, {}},
        {"in an attribute's name", "<A n\xe9=\"x\"/>", std::nullopt, {}},
        {"between elements", "<A>\xe9<B/></A>", std::nullopt, {}},
        {"a zero byte in a value", std::string ("<A n=\"\0\"/>", 10), std::nullopt, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto read = mend (c.bytes);
        ASSERT_EQ (read.has_value(), c.text.has_value());
        if (!read.has_value())
            continue;
        EXPECT_EQ (read->text, *c.text);
        juce::StringArray mended;
        for (const auto& attribute : read->mended)
            mended.add (juce::String (attribute.element) + ":" + attribute.name);
        EXPECT_EQ (mended, c.mended);
    }
}

TEST (MendedXmlText, MendedAttributesAreFoundInTheTreeByTheirElementsOrder)
{
    const auto read = mend ("<A><B/><C><D n=\"\xe9\"/></C><E m=\"\xe9\" n=\"\xe9\"/></A>");
    ASSERT_TRUE (read.has_value());
    const auto tree = juce::ValueTree::fromXml (read->text);
    ASSERT_TRUE (tree.isValid());

    const auto located = locateMendedAttributes (tree, read->mended);
    ASSERT_EQ (located.size(), 3u);
    EXPECT_EQ (located[0].path, (std::vector<int>{1, 0}));
    EXPECT_EQ (located[0].property, juce::Identifier ("n"));
    EXPECT_EQ (located[1].path, (std::vector<int>{2}));
    EXPECT_EQ (located[1].property, juce::Identifier ("m"));
    EXPECT_EQ (located[2].path, (std::vector<int>{2}));
    EXPECT_EQ (located[2].property, juce::Identifier ("n"));
}
