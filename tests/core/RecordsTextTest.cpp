#include "core/BezierPoints.h"
#include "core/ByteReader.h"
#include "core/IdentifiersModel.h"
#include "core/MappingText.h"
#include "core/NumberText.h"
#include "core/TreeHelpers.h"
#include "core/Utf8Check.h"
#include "tests/core/RecordsTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

using RecordsTest::hex;

TEST (RecordsText, AuxMidiText)
{
    struct Case
    {
        const char* text;
        Yuvo::AuxMidi aux;
    };

    for (const auto& c : {Case{"b0 0f 00", {0xB0, 0x0F, 0x00}}, Case{"B0:0F:7f", {0xB0, 0x0F, 0x7F}},
                          Case{"b00f00", {0xB0, 0x0F, 0x00}}, Case{"b0 0f 00 1", {}}, Case{"1b0 0f 00", {}},
                          Case{"b00f", {}}, Case{"", {}}, Case{"b0 0f 00 11", {}}, Case{"zz yy xx", {}}})
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (decodeAuxMidi (juce::String (c.text)), c.aux);
    }

    EXPECT_EQ (decodeAuxMidi (juce::ValueTree (IDs::MAPPING)), Yuvo::AuxMidi{});
    EXPECT_EQ (auxMidiToString ({0xB0, 0x0F, 0x00}), "b0 0f 00");
}

TEST (RecordsText, ButtonEventText)
{
    struct Case
    {
        const char* text;
        int button;
        int event;
    };

    for (const auto& c : {Case{"1|6", 1, 6}, Case{"2|2", 2, 2}, Case{"1", 0, 0}, Case{"1|6|2", 0, 0},
                          Case{"", 0, 0}, Case{"257|x", 1, 0}})
    {
        SCOPED_TRACE (c.text);
        const auto event = decodeButtonEvent (c.text);
        EXPECT_EQ (event.button, c.button);
        EXPECT_EQ (event.event, c.event);
    }

    EXPECT_EQ (buttonEventToString ({1, 6}), "1|6");
    EXPECT_EQ (buttonEventToString ({0, 0}), "0|0");
    EXPECT_EQ (buttonEventToString ({255, 255}), "255|255");
}

TEST (RecordsText, CurvePointsText)
{
    struct Case
    {
        const char* text;
        std::array<float, 8> values;
    };

    for (const auto& c :
         {Case{"", {0, 0, 0.5f, 0.5f, 0.5f, 0.5f, 1, 1}},
          Case{"0.5|0|0.75|0.5|0.75|0.5|1|1", {0.5f, 0, 0.75f, 0.5f, 0.75f, 0.5f, 1, 1}},
          Case{"1|2", {1, 2, 0, 0, 0, 0, 0, 0}}, Case{"1||x|4|5|6|7|8|9", {1, 0, 0, 4, 5, 6, 7, 8}}})
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (BezierPoints (c.text).values, c.values);
    }

    EXPECT_EQ (curvePointsToString (BezierPoints()), "0|0|0.5|0.5|0.5|0.5|1|1");
    EXPECT_EQ (curvePointsToString (BezierPoints ("0.1|0.25|0.5|0.5|0.5|0.5|1|1")),
               "0.1|0.25|0.5|0.5|0.5|0.5|1|1");
    // Six significant digits, not the shortest text that reads back the same float.
    BezierPoints points;
    points.values[0] = 1.0f / 3.0f;
    points.values[1] = 5.96046448e-08f;
    points.values[7] = 0.328771234f;
    EXPECT_EQ (curvePointsToString (points), "0.333333|5.96046e-08|0.5|0.5|0.5|0.5|1|0.328771");
}

TEST (RecordsText, NumbersFromTextAreFiniteOrZero)
{
    struct Case
    {
        juce::var value;
        float expected;
    };

    for (const auto& c :
         {Case{"0.25", 0.25f}, Case{"  -1.5e1", -15.0f}, Case{"1abc", 1.0f}, Case{"abc", 0.0f},
          Case{"", 0.0f}, Case{"1e99999999999", 0.0f}, Case{"-inf", 0.0f}, Case{"nan", 0.0f},
          Case{0.75, 0.75f}, Case{3, 3.0f}, Case{std::numeric_limits<double>::infinity(), 0.0f}})
    {
        SCOPED_TRACE (c.value.toString().toStdString());
        EXPECT_EQ (readFloat (c.value), c.expected);
    }

    // A string the framework's loose conversion made from overlong bytes: trimming it copied the
    // string and wrote past the end of the copy.
    const auto overlong = hex ("20 | c1 bf c1 bf c1 bf c1 bf c1 bf c1 bf c1 bf c1 bf c1 bf c1 bf"
                               "c1 bf c1 bf c1 bf c1 bf c1 bf c1 bf c1 bf c1 bf c1 bf c1 bf");
    const auto loose = juce::String::fromUTF8 (reinterpret_cast<const char*> (overlong.data()),
                                               static_cast<int> (overlong.size()));
    EXPECT_EQ (readFloat (juce::var (loose)), 0.0f);
}

TEST (RecordsText, IntegersFromTreesFitOrTakeTheDefault)
{
    constexpr int fallback = 7;
    constexpr auto smallest = std::numeric_limits<int>::min();
    constexpr auto largest = std::numeric_limits<int>::max();

    struct Case
    {
        juce::var value;
        int expected;
    };

    for (const auto& c : {Case{42, 42},
                          Case{true, 1},
                          Case{juce::var(), fallback},
                          Case{(juce::int64) -5, -5},
                          Case{(juce::int64) 1 << 40, fallback},
                          Case{2.9, 2},
                          Case{-2.9, -2},
                          Case{1e300, fallback},
                          Case{-1e300, fallback},
                          Case{std::numeric_limits<double>::infinity(), fallback},
                          Case{std::numeric_limits<double>::quiet_NaN(), fallback},
                          Case{2147483647.5, largest},
                          Case{2147483648.0, fallback},
                          Case{-2147483648.9, smallest},
                          Case{-2147483649.0, fallback},
                          Case{"  12abc", 12},
                          Case{"16.7", 16},
                          Case{"1e300", 1},
                          Case{"-2147483648", smallest},
                          Case{"2147483648", fallback},
                          Case{"abc", fallback},
                          Case{"", fallback}})
    {
        SCOPED_TRACE (c.value.toString().toStdString());
        EXPECT_EQ (readInt (c.value, fallback), c.expected);
    }

    // A saved double beyond float's range reads as no number, as its text does.
    EXPECT_EQ (readFloat (juce::var (1e300)), 0.0f);
}

TEST (RecordsText, TreeHelpers)
{
    juce::ValueTree root (IDs::KESTROVA), device (IDs::YUVO), bank (IDs::PRESET_BANK), preset (IDs::PRESET),
        mapping (IDs::MAPPING);
    root.appendChild (device, nullptr);
    device.appendChild (bank, nullptr);
    bank.appendChild (preset, nullptr);
    bank.appendChild (juce::ValueTree (IDs::PLUGIN), nullptr);
    bank.appendChild (juce::ValueTree (IDs::PRESET), nullptr);
    preset.appendChild (mapping, nullptr);

    const auto presets = getChildrenOfType (bank, IDs::PRESET);
    ASSERT_EQ (presets.size(), 2u);
    EXPECT_EQ (presets[0], preset);
    EXPECT_EQ (presets[1], bank.getChild (2));
    EXPECT_TRUE (getChildrenOfType (mapping, IDs::PRESET).empty());

    EXPECT_EQ (getParentOfType (mapping, IDs::YUVO), device);
    EXPECT_EQ (getParentOfType (mapping, IDs::PRESET), preset);
    EXPECT_FALSE (getParentOfType (mapping, IDs::MAPPING).isValid());
    EXPECT_FALSE (getParentOfType (preset, IDs::DEVICES).isValid());
}

TEST (RecordsText, ByteReaderNeverReadsPastTheEnd)
{
    const auto bytes = hex ("01 02 03 00 00 80 3f");
    Yuvo::ByteReader in{gsl::span<const std::uint8_t> (bytes)};

    EXPECT_EQ (in.u8(), 1);
    EXPECT_EQ (in.u16(), 0x0302);
    EXPECT_FLOAT_EQ (in.f32(), 1.0f);
    EXPECT_TRUE (in.ok());
    EXPECT_TRUE (in.atEnd());

    EXPECT_EQ (in.u32(), 0u);
    EXPECT_FALSE (in.ok());
    EXPECT_TRUE (in.take (1).empty());

    Yuvo::ByteReader shortRead{gsl::span<const std::uint8_t> (bytes).first (3)};
    EXPECT_EQ (shortRead.u32(), 0u) << "a field that does not fit is not half read";
    EXPECT_FALSE (shortRead.ok());
    EXPECT_EQ (shortRead.remaining(), 3u);
}

TEST (RecordsText, VersionsOrderByMajorMinorPatch)
{
    const Yuvo::Version required{1, 7, 2};

    EXPECT_LT ((Yuvo::Version{1, 7, 1}), required);
    EXPECT_LT ((Yuvo::Version{0, 255, 255}), required);
    EXPECT_GT ((Yuvo::Version{1, 10, 0}), required);
    EXPECT_GT ((Yuvo::Version{200, 0, 0}), required) << "bytes compare unsigned";
    EXPECT_EQ ((Yuvo::Version{1, 7, 2}), required);
    EXPECT_EQ (required.toString(), "1.7.2");
}

TEST (RecordsText, WellFormedUtf8)
{
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool wellFormed;
    };

    const Case cases[] = {
        {"empty", {}, true},
        {"ascii", hex ("41 42 7f"), true},
        {"two, three and four bytes", hex ("c3 a9 | e2 82 ac | f0 9f 8e b5"), true},
        {"highest code point", hex ("f4 8f bf bf"), true},
        {"overlong two bytes", hex ("c0 be"), false},
        {"overlong three bytes", hex ("e0 80 80"), false},
        {"overlong four bytes", hex ("f0 80 80 80"), false},
        {"surrogate", hex ("ed a0 80"), false},
        {"above the highest code point", hex ("f4 90 80 80"), false},
        {"five-byte lead", hex ("f8 88 80 80 80"), false},
        {"cut short", hex ("41 e2 82"), false},
        {"stray continuation", hex ("41 80"), false},
        {"zero byte", hex ("41 00 42"), false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (isWellFormedUtf8 (reinterpret_cast<const char*> (c.bytes.data()), c.bytes.size()),
                   c.wellFormed);
    }
}

TEST (RecordsText, BytesFromOutsideBecomeStringsOnlyAsWellFormedUtf8)
{
    const auto latin = [] (std::initializer_list<int> characters)
    {
        juce::String text;
        for (const auto c : characters)
            text += static_cast<juce::juce_wchar> (c);
        return text;
    };

    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        juce::String expected;
    };

    const Case cases[] = {
        {"well-formed as it stands", hex ("46 6c c3 bc e2 82 ac"),
         juce::String::fromUTF8 ("Fl\xc3\xbc\xe2\x82\xac")},
        {"ends at the first zero", hex ("41 42 00 43"), "AB"},
        {"overlong zero, one character per byte", hex ("41 c0 80 42"), latin ({0x41, 0xc0, 0x80, 0x42})},
        {"cut short", hex ("41 e2 82"), latin ({0x41, 0xe2, 0x82})},
        {"surrogate", hex ("ed a0 80"), latin ({0xed, 0xa0, 0x80})},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto text = stringFromOutside (reinterpret_cast<const char*> (c.bytes.data()), c.bytes.size());
        EXPECT_EQ (text, c.expected);
        // Copies re-encode the text; a string holding malformed bytes overran them.
        EXPECT_EQ (text.trimStart(), c.expected);
        EXPECT_TRUE (isWellFormedUtf8 (text.toRawUTF8(), text.getNumBytesAsUTF8()));
    }
}

// A plug-in's UTF-16 name cut inside a surrogate pair, or holding a lone one, as the framework's host
// converts it.
TEST (RecordsText, PluginTextsBecomeWellFormed)
{
    const auto fromUtf16 = [] (std::initializer_list<std::uint16_t> units)
    {
        std::vector<juce::CharPointer_UTF16::CharType> text;
        for (const auto unit : units)
            text.push_back (static_cast<juce::CharPointer_UTF16::CharType> (unit));
        text.push_back (0);
        return juce::String (juce::CharPointer_UTF16 (text.data()));
    };
    const juce::String replacement (juce::CharPointer_UTF8 ("\xef\xbf\xbd"));

    struct Case
    {
        const char* what;
        juce::String name;
        juce::String expected;
    };
    const Case cases[] = {
        {"whole", fromUtf16 ({'M', 'i', 'x', ' ', 0xD83C, 0xDFB9}),
         juce::String (juce::CharPointer_UTF8 ("Mix \xf0\x9f\x8e\xb9"))},
        {"cut after the high surrogate", fromUtf16 ({'M', 'i', 'x', ' ', 0xD83C}), "Mix " + replacement},
        {"a lone low surrogate", fromUtf16 ({0xDFB9, 'a'}), replacement + "a"},
        {"a high surrogate before a letter", fromUtf16 ({0xD83C, 'a'}), replacement + "a"},
        {"two low surrogates", fromUtf16 ({0xDC00, 0xDC00}), replacement},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto mended = withWellFormedCharacters (c.name);
        EXPECT_EQ (mended, c.expected);
        EXPECT_TRUE (isWellFormedUtf8 (mended.toRawUTF8(), mended.getNumBytesAsUTF8()));
    }
}

TEST (RecordsText, AWholeTextFromOutsideIsReadOnlyWhenWellFormed)
{
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::optional<juce::String> expected;
    };

    const Case cases[] = {
        {"plain", hex ("3c 61 2f 3e"), juce::String ("<a/>")},
        {"byte-order mark left out", hex ("ef bb bf 3c 61 2f 3e"), juce::String ("<a/>")},
        {"empty", {}, juce::String()},
        {"overlong", hex ("3c 61 20 62 3d 22 c1 bf 22 2f 3e"), std::nullopt},
        {"zero byte", hex ("3c 61 00 2f 3e"), std::nullopt},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (wellFormedTextFromOutside (reinterpret_cast<const char*> (c.bytes.data()), c.bytes.size()),
                   c.expected);
    }
}
