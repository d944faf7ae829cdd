#include "core/YuvoPacking.h"
#include "tests/core/RecordsTestSupport.h"

#include <gtest/gtest.h>

#include <array>

using RecordsTest::concat;
using RecordsTest::hex;

namespace
{
// Tap settings with threshold 0.7: 0.08, 0.7, 0.05.
const auto tapBytes = hex ("0a d7 a3 3d | 33 33 33 3f | cd cc 4c 3d");

// Movement slot: output 16, tilt, center 0.5, the straight-line points, curve type 1,
// aux "b0 0f 00", angle -pi/2.
const auto movementBody = hex ("10 01 00 00 | 00 00 00 3f |"
                               "00 00 00 00  00 00 00 00  00 00 00 3f  00 00 00 3f |"
                               "00 00 00 3f  00 00 00 3f  00 00 80 3f  00 00 80 3f |"
                               "01 00 00 00 | b0 0f 00 00 00 00 00 00 | db 0f c9 bf");

// Vibrato slot: output 3, threshold 2.75, points all zero but x3 = 1, aux "90 40 7f".
const auto vibratoBody = hex ("03 00 00 00 | 00 00 30 40 |"
                              "00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00 |"
                              "00 00 00 00  00 00 00 00  00 00 80 3f  00 00 00 00 |"
                              "90 40 7f 00 00 00 00 00");

// Tap slot: output 20, velocity output 21 in use, no aux.
const auto tapBody = hex ("14 15 01 00 | 00 00 00 00 00 00 00 00");

// Click slot: output 17, click type 2, button 1 event 6, aux "b0 40 7f".
const auto clickBody = hex ("11 02 00 00 | 01 06 00 00 00 00 00 00 | b0 40 7f 00 00 00 00 00");

Yuvo::MovementSlot movementSlot()
{
    Yuvo::MovementSlot slot;
    slot.outputId = 16;
    slot.axis = 1;
    slot.centerValue = 0.5f;
    slot.points = {0.0f, 0.0f, 0.5f, 0.5f, 0.5f, 0.5f, 1.0f, 1.0f};
    slot.curveType = 1;
    slot.aux = {0xB0, 0x0F, 0x00};
    slot.angle = -1.5707964f;
    return slot;
}

Yuvo::VibratoSlot vibratoSlot()
{
    Yuvo::VibratoSlot slot;
    slot.outputId = 3;
    slot.threshold = 2.75f;
    slot.points[6] = 1.0f;
    slot.aux = {0x90, 0x40, 0x7F};
    return slot;
}

Yuvo::TapSlot tapSlot()
{
    return {20, 21, true, {}};
}

Yuvo::ClickSlot clickSlot()
{
    return {17, 2, {1, 6}, {0xB0, 0x40, 0x7F}};
}

Yuvo::TapSettings tapSettings()
{
    Yuvo::TapSettings tap;
    tap.threshold = 0.7f;
    return tap;
}

template <typename Record, typename Packer>
std::vector<std::uint8_t> pack (const Record& record, Packer packer)
{
    std::array<std::uint8_t, Yuvo::PackedSize::packetBuffer> buffer{};
    Yuvo::ByteWriter out (buffer);
    EXPECT_TRUE (packer (record, out));
    return {buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t> (out.written())};
}

Yuvo::PresetSlots presetSlots()
{
    Yuvo::PresetSlots record;
    record.presetNumber = 3;
    record.active = true;
    record.accumulativeMovements = false;
    record.midiChannel = 2;
    record.bankMsb = 5;
    record.program = 7;
    record.tap = tapSettings();
    return record;
}

const auto presetSlotsHeader = concat ({hex ("03 01 00 02 | 05 01 | 00 00 | 07 01"), tapBytes});
} // namespace

TEST (RecordsPacking, PresetSlotsWithoutMappingsIsItsHeaderAlone)
{
    const auto bytes = pack (presetSlots(), Yuvo::packPresetSlots);
    EXPECT_EQ (bytes.size(), 22u);
    EXPECT_EQ (bytes, presetSlotsHeader);
}

TEST (RecordsPacking, EachSlotKindWritesItsKindByteAndBody)
{
    struct Case
    {
        const char* name;
        Yuvo::Slot slot;
        std::vector<std::uint8_t> packed;
    };

    const Case cases[] = {
        {"movement", movementSlot(), concat ({hex ("01"), movementBody})},
        {"vibrato", vibratoSlot(), concat ({hex ("02"), vibratoBody})},
        {"tap", tapSlot(), concat ({hex ("03"), tapBody})},
        {"click", clickSlot(), concat ({hex ("04"), clickBody})},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto record = presetSlots();
        record.slots[5] = c.slot;

        const auto bytes = pack (record, Yuvo::packPresetSlots);
        EXPECT_EQ (bytes, concat ({presetSlotsHeader, c.packed}));

        Yuvo::ByteReader in{gsl::span<const std::uint8_t> (c.packed)};
        const auto slots = Yuvo::unpackSlots (in);
        ASSERT_TRUE (slots.has_value());
        EXPECT_EQ ((*slots)[0], c.slot) << "received slots fill from position 0";
        EXPECT_TRUE (Yuvo::isEmpty ((*slots)[5]));
    }
}

TEST (RecordsPacking, MovementMappingMakesPresetSlotsOf79Bytes)
{
    auto record = presetSlots();
    record.slots[0] = movementSlot();
    EXPECT_EQ (pack (record, Yuvo::packPresetSlots).size(), 22u + 1u + 56u);
}

TEST (RecordsPacking, OptionalMidiValuesAreValueThenPresence)
{
    struct Case
    {
        Yuvo::OptionalMidiValue value;
        std::vector<std::uint8_t> bytes;
    };

    for (const auto& c : {Case{std::nullopt, hex ("00 00")}, Case{5, hex ("05 01")}, Case{0, hex ("00 01")},
                          Case{255, hex ("ff 01")}})
    {
        auto record = presetSlots();
        record.bankMsb = c.value;
        const auto bytes = pack (record, Yuvo::packPresetSlots);
        EXPECT_EQ (std::vector<std::uint8_t> (bytes.begin() + 4, bytes.begin() + 6), c.bytes);
    }
}

TEST (RecordsPacking, StandalonePresetLayout)
{
    Yuvo::StandalonePreset record;
    record.name = Yuvo::NameField::fromString ("Lead");
    record.accumulativeMovements = true;
    record.activeByDefault = false;
    record.midiChannel = 9;
    record.bankLsb = 1;
    record.tap = tapSettings();
    record.slots[1] = tapSlot();
    record.slots[6] = clickSlot();

    const auto expected = concat ({hex ("4c 65 61 64 00 00 00 00 00 00 00 00 00 00 00 00 00 |"
                                        "00 00 | 01 | 00 | 09 | 00 00 | 01 01 | 00 00"),
                                   tapBytes, hex ("03"), tapBody, hex ("04"), clickBody});

    const auto bytes = pack (record, Yuvo::packPreset);
    EXPECT_EQ (bytes, expected);

    Yuvo::ByteReader in{gsl::span<const std::uint8_t> (expected)};
    const auto decoded = Yuvo::decodeStandalonePreset (in);
    ASSERT_TRUE (decoded.has_value());
    EXPECT_EQ (decoded->name.toString(), "Lead");
    EXPECT_TRUE (decoded->accumulativeMovements);
    EXPECT_EQ (decoded->midiChannel, 9);
    EXPECT_FALSE (decoded->bankMsb.has_value());
    EXPECT_EQ (decoded->bankLsb, Yuvo::OptionalMidiValue (1));
    EXPECT_FALSE (decoded->program.has_value());
    EXPECT_EQ (decoded->slots[0], Yuvo::Slot (tapSlot()));
    EXPECT_EQ (decoded->slots[1], Yuvo::Slot (clickSlot()));
}

TEST (RecordsPacking, YuvofrontLayout)
{
    Yuvo::YuvofrontPreset record;
    record.accumulativeMovements = false;
    record.activeByDefault = true;
    record.tap = tapSettings();
    record.slots[0] = vibratoSlot();

    const auto expected = concat ({hex ("00 00 01"), tapBytes, hex ("02"), vibratoBody});
    EXPECT_EQ (pack (record, Yuvo::packYuvofrontPreset), expected);

    Yuvo::ByteReader in{gsl::span<const std::uint8_t> (expected)};
    const auto decoded = Yuvo::decodeYuvofrontPreset (in);
    ASSERT_TRUE (decoded.has_value());
    EXPECT_EQ (*decoded, record);
}

TEST (RecordsPacking, SettingsWithEmptyCommandTableEndsInSevenZeroCounts)
{
    Yuvo::DeviceSettings settings;
    settings.name = Yuvo::NameField::fromString ("Yuvo");
    settings.orientation = 1;

    const auto expected = hex ("59 75 76 6f 00 00 00 00 00 00 00 00 00 00 00 00 00 | 01 |"
                               "cd cc cc 3e | cd cc 4c 3d | 00 00 00 00 00 00 00");

    EXPECT_EQ (pack (settings, Yuvo::packSettings), expected);
}

TEST (RecordsPacking, CommandTableGroupsHoldEightByteEventsInOrder)
{
    Yuvo::DeviceSettings settings;
    settings.commands.forCommand (2).insert ({0, 3});
    settings.commands.forCommand (2).insert ({0, 1});
    settings.commands.forCommand (7).insert ({2, 6});

    const auto table = hex ("00 | 02 00 01 00 00 00 00 00 00 | 00 03 00 00 00 00 00 00 |"
                            "00 | 00 | 00 | 00 | 01 02 06 00 00 00 00 00 00");

    const auto bytes = pack (settings, Yuvo::packSettings);
    ASSERT_EQ (bytes.size(), 26u + table.size());
    EXPECT_EQ (std::vector<std::uint8_t> (bytes.begin() + 26, bytes.end()), table);

    Yuvo::ByteReader in{gsl::span<const std::uint8_t> (bytes)};
    const auto decoded = Yuvo::decodeDeviceSettings (in);
    ASSERT_TRUE (decoded.has_value());
    EXPECT_EQ (decoded->commands, settings.commands);
    EXPECT_EQ (decoded->orientation, 0);
    EXPECT_FLOAT_EQ (decoded->brightness, 0.4f);
}

TEST (RecordsPacking, ReaderDropsDuplicateEventsOfAGroup)
{
    const auto table =
        hex ("03 | 01 06 00 00 00 00 00 00 | 01 06 00 00 00 00 00 00 | 00 02 00 00 00 00 00 00 |"
             "00 00 00 00 00 00");

    Yuvo::ByteReader in{gsl::span<const std::uint8_t> (table)};
    const auto decoded = Yuvo::unpackButtonCommandTable (in);
    ASSERT_TRUE (decoded.has_value());

    const auto& group = decoded->forCommand (1);
    ASSERT_EQ (group.size(), 2u);
    EXPECT_EQ (*group.begin(), (Yuvo::ButtonEvent{0, 2}));
    EXPECT_EQ (*(group.begin() + 1), (Yuvo::ButtonEvent{1, 6}));
}

TEST (RecordsPacking, RecordThatOutgrowsItsBufferIsRefused)
{
    auto record = presetSlots();
    record.slots.fill (movementSlot());

    std::array<std::uint8_t, 100> small{};
    Yuvo::ByteWriter out (small);
    EXPECT_FALSE (Yuvo::packPresetSlots (record, out));
    EXPECT_LE (out.written(), small.size());

    // Eight of the largest slot still fit the 512-byte packet buffer.
    EXPECT_EQ (pack (record, Yuvo::packPresetSlots).size(), 22u + 8u * 57u);
}

TEST (RecordsPacking, MalformedRecordsAreDroppedWithALogLine)
{
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> slots;
        const char* logged;
    };

    std::vector<std::uint8_t> nineSlots;
    for (int i = 0; i < 9; ++i)
        nineSlots = concat ({nineSlots, hex ("03"), tapBody});

    const Case cases[] = {
        {"unknown kind", concat ({hex ("03"), tapBody, hex ("09 00 00")}), "unknown slot kind 9"},
        {"kind zero", hex ("00"), "unknown slot kind 0"},
        {"body ends early",
         concat ({hex ("01"), std::vector<std::uint8_t> (movementBody.begin(), movementBody.end() - 1)}),
         "ends early"},
        {"kind byte alone", hex ("04"), "ends early"},
        {"nine slots", nineSlots, "more than 8 slots"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        RecordsTest::CapturedLog log;

        const auto bytes = concat ({hex ("00 00 01"), tapBytes, c.slots});
        Yuvo::ByteReader in{gsl::span<const std::uint8_t> (bytes)};
        EXPECT_FALSE (Yuvo::decodeYuvofrontPreset (in).has_value());
        EXPECT_TRUE (log.text().contains (c.logged)) << log.text();
    }
}

TEST (RecordsPacking, TruncatedHeadersAndTablesAreDropped)
{
    const auto settings = concat ({hex ("59 75 76 6f 00 00 00 00 00 00 00 00 00 00 00 00 00 | 01 |"
                                        "cd cc cc 3e | cd cc 4c 3d")});

    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };

    const Case cases[] = {
        {"settings head cut", std::vector<std::uint8_t> (settings.begin(), settings.end() - 1)},
        {"table missing", settings},
        {"six groups", concat ({settings, hex ("00 00 00 00 00 00")})},
        {"group cut", concat ({settings, hex ("01 01 06 00 00")})},
        {"group of thirteen", concat ({settings, hex ("0d"), std::vector<std::uint8_t> (13 * 8, 0)})},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Yuvo::ByteReader in{gsl::span<const std::uint8_t> (c.bytes)};
        EXPECT_FALSE (Yuvo::decodeDeviceSettings (in).has_value());
    }

    for (std::size_t length = 0; length < 40; ++length)
    {
        const std::vector<std::uint8_t> bytes (length, 0);
        Yuvo::ByteReader in{gsl::span<const std::uint8_t> (bytes)};
        EXPECT_FALSE (Yuvo::decodeStandalonePreset (in).has_value()) << length;
    }
}
