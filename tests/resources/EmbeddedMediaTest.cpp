#include "BinaryData.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
juce::String text (const char* data, int size)
{
    return juce::String::fromUTF8 (data, size);
}
} // namespace

TEST (EmbeddedMedia, IconsParseOnTheirViewBoxesAndDrawWhite)
{
    struct Case
    {
        const char* data;
        int size;
        const char* viewBox;
        bool recoloured; // drawn in white for the views to recolour
    };
    using namespace BinaryData;
    const Case cases[]{
        {Anew_svg, Anew_svgSize, "0 0 16.6 16.6", true},
        {ActivatePreset_svg, ActivatePreset_svgSize, "0 0 22.63 22.64", true},
        {Arrowbackthick16px_svg, Arrowbackthick16px_svgSize, "0 0 16 16", true},
        {Arrowforwardthick16px_svg, Arrowforwardthick16px_svgSize, "0 0 16 16", true},
        {Freeze_off_svg, Freeze_off_svgSize, "0 0 11.91 11.91", true},
        {Freeze_on_svg, Freeze_on_svgSize, "0 0 11.91 11.91", true},
        {AutoActivatePreset_svg, AutoActivatePreset_svgSize, "0 0 22.63 22.64", true},
        {AutoOpenPlugin_svg, AutoOpenPlugin_svgSize, "0 0 22.63 22.64", true},
        {Bnew_svg, Bnew_svgSize, "0 0 16.6 16.6", true},
        {Curvenewer01_svg, Curvenewer01_svgSize, "0 0 16.6 16.6", true},
        {DOWN01_svg, DOWN01_svgSize, "0 0 16.7 16.7", true},
        {Directionnew_svg, Directionnew_svgSize, "0 0 16.6 16.6", true},
        {BrivoEmblem_svg, BrivoEmblem_svgSize, "0 0 10.26 16.68", false},
        {BrivoLogo_svg, BrivoLogo_svgSize, "0 0 96.1 12.4", false},
        {IconLoad201_svg, IconLoad201_svgSize, "0 0 22.63 22.64", true},
        {IconSave201_svg, IconSave201_svgSize, "0 0 22.6 22.6", true},
        {MIDInew_svg, MIDInew_svgSize, "0 0 16.7 16.7", true},
        {OpenPlugin_svg, OpenPlugin_svgSize, "0 0 22.63 22.64", true},
        {Recenter_svg, Recenter_svgSize, "0 0 22.63 22.64", true},
        {Settings01_svg, Settings01_svgSize, "0 0 16.7 16.7", true},
        {UP01_svg, UP01_svgSize, "0 0 16.7 16.7", true},
        {Yuvofront16px_svg, Yuvofront16px_svgSize, "0 0 16 16", true},
        {click_svg, click_svgSize, "0 0 16.67 16.67", true},
        {collapse_compositethick16px_svg, collapse_compositethick16px_svgSize, "0 0 16 16", true},
        {delete_svg, delete_svgSize, "0 0 16.67 16.67", true},
        {expand_compositethick16px_svg, expand_compositethick16px_svgSize, "0 0 16 16", true},
        {information01_svg, information01_svgSize, "0 0 16.6 16.6", true},
        {inputrotated16px_svg, inputrotated16px_svgSize, "0 0 16 16", true},
        {pan_svg, pan_svgSize, "0 0 16.67 16.67", true},
        {roll_svg, roll_svgSize, "0 0 16.67 16.67", true},
        {standalonemode16px_svg, standalonemode16px_svgSize, "0 0 16 16", true},
        {tap_svg, tap_svgSize, "0 0 16.67 16.67", true},
        {tilt_svg, tilt_svgSize, "0 0 16.67 16.67", true},
        {vibr_svg, vibr_svgSize, "0 0 16.67 16.67", true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.viewBox);
        const auto xml = juce::parseXML (text (c.data, c.size));
        ASSERT_NE (xml, nullptr);
        SCOPED_TRACE (xml->toString());
        EXPECT_EQ (xml->getStringAttribute ("viewBox"), c.viewBox);

        const auto drawable = juce::Drawable::createFromSVG (*xml);
        ASSERT_NE (drawable, nullptr);
        const auto bounds = drawable->getDrawableBounds();
        EXPECT_FALSE (bounds.isEmpty()) << bounds.toString();
        const auto box = juce::StringArray::fromTokens (c.viewBox, " ", "");
        EXPECT_TRUE (juce::Rectangle<float> (box[2].getFloatValue(), box[3].getFloatValue())
                         .expanded (0.05f)
                         .contains (bounds))
            << bounds.toString();
        if (c.recoloured)
        {
            EXPECT_TRUE (drawable->replaceColour (juce::Colours::white, juce::Colours::red));
        }
    }
}

TEST (EmbeddedMedia, MappingKindIconsAreDotsOnTheGrid)
{
    struct Case
    {
        const char* data;
        int size;
        int dots;
    };
    using namespace BinaryData;
    for (const auto& c :
         {Case{tilt_svg, tilt_svgSize, 3}, Case{pan_svg, pan_svgSize, 3}, Case{roll_svg, roll_svgSize, 3},
          Case{vibr_svg, vibr_svgSize, 4}, Case{tap_svg, tap_svgSize, 5}, Case{click_svg, click_svgSize, 4}})
    {
        const auto xml = juce::parseXML (text (c.data, c.size));
        ASSERT_NE (xml, nullptr);
        int dots = 0;
        for (const auto* circle : xml->getChildWithTagNameIterator ("circle"))
        {
            ++dots;
            EXPECT_EQ (circle->getStringAttribute ("r"), "1.67");
            EXPECT_EQ (circle->getStringAttribute ("fill"), "#FFFFFF");
        }
        EXPECT_EQ (dots, c.dots);
    }
}

TEST (EmbeddedMedia, BackgroundsDecodeAtTheirSizes)
{
    struct Case
    {
        const char* data;
        int size;
        int width, height;
    };
    for (const auto& c : {Case{BinaryData::BGGRAYAll_png, BinaryData::BGGRAYAll_pngSize, 1841, 971},
                          Case{BinaryData::BGGRAYplain_png, BinaryData::BGGRAYplain_pngSize, 1841, 970}})
    {
        const auto image = juce::ImageFileFormat::loadFrom (c.data, (size_t) c.size);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), c.width);
        EXPECT_EQ (image.getHeight(), c.height);
        EXPECT_TRUE (image.hasAlphaChannel());
        EXPECT_EQ (image.getPixelAt (c.width / 2, c.height / 2).getAlpha(), 255);
    }
}

TEST (EmbeddedMedia, FontsLoadAsBoldAndBook)
{
    const auto bold = juce::Typeface::createSystemTypefaceFor (BinaryData::CircularStdBold_otf,
                                                               (size_t) BinaryData::CircularStdBold_otfSize);
    const auto book = juce::Typeface::createSystemTypefaceFor (BinaryData::CircularStdBook_otf,
                                                               (size_t) BinaryData::CircularStdBook_otfSize);
    ASSERT_NE (bold, nullptr);
    ASSERT_NE (book, nullptr);
    EXPECT_GT (juce::Font (bold).withHeight (20.0f).getStringWidthFloat ("Kestrova"),
               juce::Font (book).withHeight (20.0f).getStringWidthFloat ("Kestrova"));
}

TEST (EmbeddedMedia, UpdateKeyIsAPemBlockOfThirtySixCrLfLines)
{
    const auto key = text (BinaryData::dsa_pub_pem, BinaryData::dsa_pub_pemSize);
    EXPECT_TRUE (key.startsWith ("-----BEGIN PUBLIC KEY-----\r\n"));
    EXPECT_TRUE (key.endsWith ("-----END PUBLIC KEY-----\r\n"));
    EXPECT_EQ (key.replace ("\r\n", "").indexOfChar ('\n'), -1);

    const auto lines = juce::StringArray::fromLines (key.trimEnd());
    EXPECT_EQ (lines.size(), 36);
    juce::MemoryOutputStream der;
    EXPECT_TRUE (juce::Base64::convertFromBase64 (der, lines.joinIntoString ("", 1, lines.size() - 2)));
    EXPECT_GT (der.getDataSize(), 1000u);
}

TEST (EmbeddedMedia, FirmwarePlaceholdersSayWhatTheyAre)
{
    for (const auto& [data, size] : {std::pair{BinaryData::yuvo_bin, BinaryData::yuvo_binSize},
                                     std::pair{BinaryData::yuvo_dat, BinaryData::yuvo_datSize},
                                     std::pair{BinaryData::yuvofront_bin, BinaryData::yuvofront_binSize},
                                     std::pair{BinaryData::yuvofront_dat, BinaryData::yuvofront_datSize}})
        EXPECT_TRUE (text (data, size).startsWith ("KESTROVA PLACEHOLDER"));
}
