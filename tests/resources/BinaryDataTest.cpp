#include "BinaryData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
struct Resource
{
    const char* data;
    int size;
    const char* identifier;
    const char* fileName;
};

// Spelling each identifier out also checks that the header offers it under that name.
#define KESTROVA_RESOURCE(id, file)                                                                          \
    Resource                                                                                                 \
    {                                                                                                        \
        BinaryData::id, BinaryData::id##Size, #id, file                                                      \
    }

const std::vector<Resource>& table()
{
    static const std::vector<Resource> rows{
        KESTROVA_RESOURCE (yuvo_bin, "yuvo.bin"),
        KESTROVA_RESOURCE (yuvo_dat, "yuvo.dat"),
        KESTROVA_RESOURCE (yuvofront_bin, "yuvofront.bin"),
        KESTROVA_RESOURCE (yuvofront_dat, "yuvofront.dat"),
        KESTROVA_RESOURCE (dsa_pub_pem, "dsa_pub.pem"),
        KESTROVA_RESOURCE (CircularStdBold_otf, "CircularStd-Bold.otf"),
        KESTROVA_RESOURCE (CircularStdBook_otf, "CircularStd-Book.otf"),
        KESTROVA_RESOURCE (Anew_svg, "A-new.svg"),
        KESTROVA_RESOURCE (ActivatePreset_svg, "ActivatePreset.svg"),
        KESTROVA_RESOURCE (Arrowbackthick16px_svg, "Arrow-back-thick-16px.svg"),
        KESTROVA_RESOURCE (Arrowforwardthick16px_svg, "Arrow-forward-thick-16px.svg"),
        KESTROVA_RESOURCE (BGGRAYAll_png, "BG-GRAY-All.png"),
        KESTROVA_RESOURCE (BGGRAYplain_png, "BG-GRAY-plain.png"),
        KESTROVA_RESOURCE (Freeze_off_svg, "Freeze_off.svg"),
        KESTROVA_RESOURCE (Freeze_on_svg, "Freeze_on.svg"),
        KESTROVA_RESOURCE (AutoActivatePreset_svg, "AutoActivatePreset.svg"),
        KESTROVA_RESOURCE (AutoOpenPlugin_svg, "AutoOpenPlugin.svg"),
        KESTROVA_RESOURCE (Bnew_svg, "B-new.svg"),
        KESTROVA_RESOURCE (Curvenewer01_svg, "Curve-newer-01.svg"),
        KESTROVA_RESOURCE (DOWN01_svg, "DOWN-01.svg"),
        KESTROVA_RESOURCE (Directionnew_svg, "Direction-new.svg"),
        KESTROVA_RESOURCE (BrivoEmblem_svg, "BrivoEmblem.svg"),
        KESTROVA_RESOURCE (BrivoLogo_svg, "BrivoLogo.svg"),
        KESTROVA_RESOURCE (IconLoad201_svg, "Icon-Load2-01.svg"),
        KESTROVA_RESOURCE (IconSave201_svg, "Icon-Save2-01.svg"),
        KESTROVA_RESOURCE (MIDInew_svg, "MIDI-new.svg"),
        KESTROVA_RESOURCE (OpenPlugin_svg, "OpenPlugin.svg"),
        KESTROVA_RESOURCE (Recenter_svg, "Recenter.svg"),
        KESTROVA_RESOURCE (Settings01_svg, "Settings-01.svg"),
        KESTROVA_RESOURCE (UP01_svg, "UP-01.svg"),
        KESTROVA_RESOURCE (Yuvofront16px_svg, "Yuvofront-16px.svg"),
        KESTROVA_RESOURCE (click_svg, "click.svg"),
        KESTROVA_RESOURCE (collapse_compositethick16px_svg, "collapse_composite-thick-16px.svg"),
        KESTROVA_RESOURCE (delete_svg, "delete.svg"),
        KESTROVA_RESOURCE (expand_compositethick16px_svg, "expand_composite-thick-16px.svg"),
        KESTROVA_RESOURCE (information01_svg, "information-01.svg"),
        KESTROVA_RESOURCE (inputrotated16px_svg, "input-rotated-16px.svg"),
        KESTROVA_RESOURCE (pan_svg, "pan.svg"),
        KESTROVA_RESOURCE (roll_svg, "roll.svg"),
        KESTROVA_RESOURCE (standalonemode16px_svg, "standalonemode-16px.svg"),
        KESTROVA_RESOURCE (tap_svg, "tap.svg"),
        KESTROVA_RESOURCE (tilt_svg, "tilt.svg"),
        KESTROVA_RESOURCE (vibr_svg, "vibr.svg"),
        KESTROVA_RESOURCE (hihatclosed_wav, "hihat-closed.wav"),
        KESTROVA_RESOURCE (hihatopen_wav, "hihat-open.wav"),
        KESTROVA_RESOURCE (kick_wav, "kick.wav"),
        KESTROVA_RESOURCE (snarem_wav, "snare-m.wav"),
        KESTROVA_RESOURCE (default_xml, "default.xml"),
    };
    return rows;
}

#undef KESTROVA_RESOURCE

// The lookup's hash: 31 times the running value plus each byte taken as signed, wrapping at 32 bits.
std::uint32_t nameHash (const std::string& name)
{
    std::uint32_t hash = 0;
    for (const char c : name)
        hash = 31u * hash +
               static_cast<std::uint32_t> (static_cast<std::int32_t> (static_cast<signed char> (c)));
    return hash;
}

struct Lookup
{
    const char* data;
    int size;
};

Lookup lookUp (const char* name)
{
    int size = -1;
    const auto* data = BinaryData::getNamedResource (name, size);
    return {data, size};
}
} // namespace

TEST (BinaryData, TablesListTheFortyEightFilesInOrder)
{
    ASSERT_EQ (BinaryData::namedResourceListSize, 48);
    ASSERT_EQ (table().size(), 48u);

    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_STREQ (BinaryData::namedResourceList[i], table()[(size_t) i].identifier);
        EXPECT_STREQ (BinaryData::originalFilenames[i], table()[(size_t) i].fileName);
    }
}

TEST (BinaryData, EveryIdentifierFindsItsOwnResource)
{
    for (const auto& row : table())
    {
        SCOPED_TRACE (row.identifier);
        const auto found = lookUp (row.identifier);
        EXPECT_EQ (found.data, row.data);
        EXPECT_EQ (found.size, row.size);
        EXPECT_GT (row.size, 0);
    }
}

TEST (BinaryData, SizesFixedByTheControllerAndTheSampler)
{
    struct Case
    {
        int size;
        int expected;
    };
    for (const auto& c :
         {Case{BinaryData::yuvo_binSize, 176256}, Case{BinaryData::yuvo_datSize, 142},
          Case{BinaryData::yuvofront_binSize, 66720}, Case{BinaryData::yuvofront_datSize, 142},
          Case{BinaryData::hihatclosed_wavSize, 10230}, Case{BinaryData::hihatopen_wavSize, 54302},
          Case{BinaryData::kick_wavSize, 18090}, Case{BinaryData::snarem_wavSize, 12444}})
        EXPECT_EQ (c.size, c.expected);
}

TEST (BinaryData, LookupByFileNameNullOrEmptyFindsNothing)
{
    const auto kick = lookUp ("kick_wav");
    EXPECT_EQ (kick.data, BinaryData::kick_wav);
    EXPECT_EQ (kick.size, 18090);

    for (const char* name : {"kick.wav", "", static_cast<const char*> (nullptr), "no_such_resource"})
    {
        SCOPED_TRACE (name == nullptr ? "(null)" : name);
        const auto found = lookUp (name);
        EXPECT_EQ (found.data, nullptr);
        EXPECT_EQ (found.size, 0);
    }
}

TEST (BinaryData, TheHashAloneSelectsTheResource)
{
    // "av" -> "bW" keeps 31 * a + b, so the text collides with "kick_wav" without being it.
    const std::string twin = "kick_wbW";
    ASSERT_EQ (nameHash (twin), nameHash ("kick_wav"));
    const auto found = lookUp (twin.c_str());
    EXPECT_EQ (found.data, BinaryData::kick_wav);
    EXPECT_EQ (found.size, BinaryData::kick_wavSize);
}

TEST (BinaryData, BytesFromOneHundredTwentyEightHashAsNegative)
{
    // 0xFA counts as -6: 31 * 'e' - 6 == 31 * 'a' + 'v'. Read as 250 it would hash elsewhere.
    const std::string name = "kick_we\xFA";
    ASSERT_EQ (nameHash (name), nameHash ("kick_wav"));
    EXPECT_EQ (lookUp (name.c_str()).data, BinaryData::kick_wav);
}

TEST (BinaryData, OriginalFilenameByIdentifierText)
{
    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename (BinaryData::namedResourceList[12]),
                  "BG-GRAY-plain.png");
    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename (BinaryData::namedResourceList[47]),
                  "default.xml");

    // A caller's own copy of an identifier is as good as the table's text.
    const std::string copy = BinaryData::namedResourceList[12];
    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename (copy.c_str()), "BG-GRAY-plain.png");

    for (const char* name : {"kick.wav", "", "BGGRAYplain"})
        EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename (name), nullptr);
}

TEST (BinaryData, EveryResourceEndsInAZeroByteOutsideItsSize)
{
    for (const auto& row : table())
    {
        SCOPED_TRACE (row.identifier);
        EXPECT_EQ (row.data[row.size], 0);
    }

    EXPECT_EQ (std::strlen (BinaryData::dsa_pub_pem), (size_t) BinaryData::dsa_pub_pemSize);
    EXPECT_EQ (std::strlen (BinaryData::default_xml), (size_t) BinaryData::default_xmlSize);
}
