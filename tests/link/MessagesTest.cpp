#include "link/BankRequest.h"
#include "link/DeviceRecords.h"
#include "link/GesturePayload.h"
#include "link/MessageIds.h"
#include "link/PacketBuilders.h"
#include "link/PacketHeader.h"
#include "tests/core/RecordsTestSupport.h"

#include <gtest/gtest.h>

using RecordsTest::concat;
using RecordsTest::hex;

namespace
{
Yuvo::ByteReader reader (const std::vector<std::uint8_t>& bytes)
{
    return Yuvo::ByteReader{gsl::span<const std::uint8_t> (bytes)};
}

std::vector<std::uint8_t> head (const std::vector<std::uint8_t>& bytes, std::size_t n)
{
    return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t> (std::min (n, bytes.size()))};
}
} // namespace

TEST (Messages, RequestsAreTheHeaderAlone)
{
    using namespace Yuvo;

    struct Case
    {
        const char* name;
        Packets::Bytes packet;
        std::vector<std::uint8_t> bytes;
    };

    const Case cases[] = {
        {"identify", Packets::request (MessageId::identify), hex ("01 06 00 00")},
        {"recenter", Packets::query (MessageId::recenter), hex ("01 70 00 00")},
        {"device information", Packets::request (MessageId::deviceInfo), hex ("01 03 00 00")},
        {"battery", Packets::request (MessageId::battery), hex ("01 02 00 00")},
        {"settings", Packets::query (MessageId::settings), hex ("01 72 00 00")},
        {"Yuvofront", Packets::query (MessageId::yuvofront), hex ("01 76 00 00")},
        {"preset count", Packets::query (MessageId::standalonePresetCount), hex ("01 7c 00 00")},
        {"greeting", Packets::command5 (MessageId::greeting), hex ("01 05 01 00 65")},
        {"closing", Packets::command5 (MessageId::closing), hex ("01 05 01 00 64")},
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.packet, c.bytes) << c.name;
}

TEST (Messages, RecordPacketsCarryTheirWrittenLength)
{
    Yuvo::DeviceSettings settings;
    settings.name = Yuvo::NameField::fromString ("Yuvo");

    const auto settingsPacket = Yuvo::Packets::settings (settings, Yuvo::MessageId::writeSettings);
    ASSERT_TRUE (settingsPacket.has_value());
    EXPECT_EQ (*settingsPacket,
               concat ({hex ("01 71 21 00 | 59 75 76 6f 00 00 00 00 00 00 00 00 00 00 00 00 00 |"
                             "00 | cd cc cc 3e | cd cc 4c 3d | 00 00 00 00 00 00 00")}));

    const auto slots = Yuvo::Packets::presetSlots (Yuvo::PresetSlots{}, Yuvo::MessageId::presetSlots);
    ASSERT_TRUE (slots.has_value());
    EXPECT_EQ (head (*slots, 4), hex ("01 65 16 00"));
    EXPECT_EQ (slots->size(), 4u + 22u);

    const auto yuvofront =
        Yuvo::Packets::yuvofrontPreset (Yuvo::YuvofrontPreset{}, Yuvo::MessageId::writeYuvofront);
    ASSERT_TRUE (yuvofront.has_value());
    EXPECT_EQ (head (*yuvofront, 4), hex ("01 75 0f 00"));
}

TEST (Messages, LengthIsLittleEndian)
{
    const std::vector<std::uint8_t> body (475, 0xAB);
    const auto packet = Yuvo::Packets::dataPacket (126, {Yuvo::BankRequest::upload, 1, 0}, body);
    ASSERT_TRUE (packet.has_value());
    EXPECT_EQ (head (*packet, 7), hex ("01 7e de 01 | 00 01 00"));
    EXPECT_EQ (packet->size(), 4u + 478u);
}

TEST (Messages, BankRequestsCarryAPresetOnlyWhenUploading)
{
    Yuvo::StandalonePreset preset;
    preset.name = Yuvo::NameField::fromString ("A");

    const auto moved = Yuvo::Packets::bankRequest ({Yuvo::BankRequest::moved, 2, 0}, &preset);
    ASSERT_TRUE (moved.has_value());
    EXPECT_EQ (*moved, hex ("01 7e 03 00 | 04 02 00"));

    const auto fetch = Yuvo::Packets::bankRequest ({Yuvo::BankRequest::fetch, 1, 0}, nullptr);
    EXPECT_EQ (fetch, std::optional (hex ("01 7e 03 00 | 05 01 00")));

    const auto upload = Yuvo::Packets::bankRequest ({Yuvo::BankRequest::uploadAgain, 3, 0}, &preset);
    ASSERT_TRUE (upload.has_value());
    EXPECT_EQ (head (*upload, 8), hex ("01 7e 2b 00 | 01 03 00 | 41"));
    EXPECT_EQ (upload->size(), 4u + 3u + 40u);

    EXPECT_FALSE (Yuvo::Packets::bankRequest ({Yuvo::BankRequest::upload, 0, 0}, nullptr).has_value())
        << "an upload without its preset";

    const auto requestBytes = hex ("04 02 07");
    auto in = reader (requestBytes);
    EXPECT_EQ (Yuvo::BankRequest::read (in), (Yuvo::BankRequest{4, 2, 7}));
}

TEST (Messages, SettingsThatOutgrowThePacketAreNotSent)
{
    Yuvo::DeviceSettings settings;
    for (int command = 1; command <= 7; ++command)
        for (std::uint8_t button = 0; button < 3; ++button)
            for (std::uint8_t event = 0; event < 4; ++event)
                settings.commands.forCommand (command).insert ({button, event});

    EXPECT_FALSE (Yuvo::Packets::settings (settings, Yuvo::MessageId::writeSettings).has_value());
}

TEST (Messages, ParsePacketChecksTheHeaderLength)
{
    RecordsTest::CapturedLog log;

    EXPECT_FALSE (Yuvo::parsePacket (gsl::span<const std::uint8_t> (hex ("01 02 00"))).has_value());
    EXPECT_FALSE (log.text().contains ("mismatch"));

    EXPECT_FALSE (
        Yuvo::parsePacket (gsl::span<const std::uint8_t> (hex ("01 05 08 00 | 01 02 03 04 05 06 07")))
            .has_value());
    EXPECT_TRUE (log.text().contains ("Query payload size mismatch (id: 5)! Expected: 8, got: 7"));

    const auto bytes = hex ("00 7a 02 00 | aa bb");
    const auto packet = Yuvo::parsePacket (gsl::span<const std::uint8_t> (bytes));
    ASSERT_TRUE (packet.has_value());
    EXPECT_EQ (packet->header, (Yuvo::PacketHeader{0, 122, 2}));
    EXPECT_EQ (std::vector<std::uint8_t> (packet->payload.begin(), packet->payload.end()), hex ("aa bb"));
}

TEST (Messages, DeviceInformation)
{
    const auto record = hex ("01 07 02 | 00 00 00 00 00 00 00 00 00 | a1 b2 c3 d4 e5 0f |"
                             "59 56 2d 30 30 34 32 00 ff ff ff ff ff ff ff ff ff");

    auto in = reader (record);
    const auto info = Yuvo::readDeviceInformation (in);
    ASSERT_TRUE (info.has_value());
    EXPECT_EQ (info->firmware, (Yuvo::Version{1, 7, 2}));
    EXPECT_EQ (info->macAddressText(), "A1:B2:C3:D4:E5:0F");
    EXPECT_EQ (info->serialNumberText(), "YV-0042");

    auto neverSet = record;
    neverSet[19] = 0xFF;
    auto neverSetIn = reader (neverSet);
    EXPECT_EQ (Yuvo::readDeviceInformation (neverSetIn)->serialNumberText(), "(invalid)");

    auto full = record;
    std::fill (full.begin() + 18, full.end(), 'S');
    auto fullIn = reader (full);
    EXPECT_EQ (Yuvo::readDeviceInformation (fullIn)->serialNumberText(),
               juce::String::repeatedString ("S", 17));

    auto overlong = record;
    for (std::size_t i = 18; i + 1 < overlong.size(); i += 2)
    {
        overlong[i] = 0xC0;
        overlong[i + 1] = 0xBE;
    }
    overlong.back() = 0;
    auto overlongIn = reader (overlong);
    EXPECT_EQ (Yuvo::readDeviceInformation (overlongIn)->serialNumberText(), "(invalid)");

    const auto shortRecord = head (record, 34);
    auto shortIn = reader (shortRecord);
    EXPECT_FALSE (Yuvo::readDeviceInformation (shortIn).has_value());
}

TEST (Messages, BatteryAndGyroBias)
{
    const auto batteryBytes = hex ("ff ff ff ff | 00 00 40 3f | ff ff ff ff");
    auto battery = reader (batteryBytes);
    EXPECT_FLOAT_EQ (Yuvo::readBatteryRecord (battery)->level, 0.75f);

    const auto shortBatteryBytes = hex ("00 00 00 00 00 00 40 3f 00 00 00");
    auto shortBattery = reader (shortBatteryBytes);
    EXPECT_FALSE (Yuvo::readBatteryRecord (shortBattery).has_value());

    const auto gyroBytes =
        concat ({hex ("00 00 80 3f  00 00 00 40  00 00 40 40  00 00 80 40  00 00 a0 40  00 00 c0 40"),
                 hex ("01 00 00 00"), std::vector<std::uint8_t> (16, 0xEE)});
    auto gyro = reader (gyroBytes);
    const auto bias = Yuvo::readGyroBias (gyro);
    ASSERT_TRUE (bias.has_value());
    EXPECT_EQ (bias->bias, (std::array<float, 6>{1, 2, 3, 4, 5, 6}));

    const auto shortGyroBytes = head (gyroBytes, 43);
    auto shortGyro = reader (shortGyroBytes);
    EXPECT_FALSE (Yuvo::readGyroBias (shortGyro).has_value());
}

TEST (Messages, GesturePayloadAlwaysHoldsEightPairs)
{
    const auto twoPairs = hex ("10 00 00 00 | 00 00 00 3f | 11 ee ee ee | 00 00 80 bf");
    const auto payload = Yuvo::readGesturePayload (twoPairs);
    ASSERT_TRUE (payload.has_value());

    Yuvo::GesturePayload expected{};
    expected[0] = {16, 0.5f};
    expected[1] = {17, -1.0f};
    EXPECT_EQ (*payload, expected);

    EXPECT_EQ (Yuvo::readGesturePayload ({}), std::optional (Yuvo::GesturePayload{}));
    EXPECT_TRUE (Yuvo::readGesturePayload (std::vector<std::uint8_t> (64, 0x01)).has_value());

    RecordsTest::CapturedLog log;
    EXPECT_FALSE (Yuvo::readGesturePayload (head (twoPairs, 12)).has_value());
    EXPECT_FALSE (Yuvo::readGesturePayload (std::vector<std::uint8_t> (72, 0x01)).has_value());
    EXPECT_TRUE (log.text().contains ("Dropped gesture payload of 72 bytes"));
}

TEST (Messages, FloatsThatAreNotFiniteNeverReachTheModel)
{
    // NaN, +infinity, -infinity, in the battery level, the first gyro bias and a gesture value.
    for (const auto* bits : {"00 00 c0 7f", "00 00 80 7f", "00 00 80 ff"})
    {
        SCOPED_TRACE (bits);
        const auto batteryBytes = concat ({hex ("00 00 00 00"), hex (bits), hex ("00 00 00 00")});
        auto battery = reader (batteryBytes);
        EXPECT_EQ (Yuvo::readBatteryRecord (battery)->level, 0.0f);

        const auto gyroBytes = concat ({hex (bits), std::vector<std::uint8_t> (40, 0)});
        auto gyro = reader (gyroBytes);
        EXPECT_EQ (Yuvo::readGyroBias (gyro)->bias[0], 0.0f);

        RecordsTest::CapturedLog log;
        const auto payload = Yuvo::readGesturePayload (
            concat ({hex ("10 00 00 00"), hex (bits), hex ("11 00 00 00 | 00 00 00 3f")}));
        ASSERT_TRUE (payload.has_value());
        Yuvo::GesturePayload expected{};
        expected[1] = {17, 0.5f};
        EXPECT_EQ (*payload, expected) << "the bad pair alone is left out";
        EXPECT_TRUE (log.text().contains ("Dropped gesture pair with key 16")) << log.text();
    }
}
