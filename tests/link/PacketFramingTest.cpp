#include "link/PacketFraming.h"
#include "tests/link/HexBytes.h"

#include <gtest/gtest.h>

#include <array>
#include <numeric>

namespace
{
using Bytes = std::vector<std::uint8_t>;

Bytes packed (const Bytes& in)
{
    Bytes out (PacketFraming::packedLength (in.size()));
    EXPECT_EQ (PacketFraming::pack (in, out), out.size());
    return out;
}

Bytes unpacked (const Bytes& in)
{
    Bytes out (PacketFraming::unpackedLength (in.size()));
    EXPECT_EQ (PacketFraming::unpack (in, out), out.size());
    return out;
}

Bytes framed (const Bytes& packet)
{
    std::array<std::uint8_t, 650> out;
    const auto length = PacketFraming::writeFrame (packet, out);
    return length.has_value() ? Bytes (out.begin(), out.begin() + static_cast<std::ptrdiff_t> (*length))
                              : Bytes{};
}

Bytes counting (std::size_t n)
{
    Bytes bytes (n);
    std::iota (bytes.begin(), bytes.end(), std::uint8_t{0xE0});
    return bytes;
}
} // namespace

TEST (PacketFraming, FramesAndUnframesFixedPackets)
{
    const struct
    {
        const char* packet;
        const char* frame;
    } cases[]{
        {"01 03 00 00", "F0 00 2F 7E 00 40 60 00 00 F7"},
        {"01 05 01 00 65", "F0 00 2F 7E 00 41 20 10 03 14 F7"},
        {"01 78 10 00 | 10 00 00 00 00 00 00 3F | 11 00 00 00 00 00 80 3F",
         "F0 00 2F 7E 00 5E 02 00 00 40 00 00 00 00 00 00 01 7C 22 00 00 00 00 00 04 00 7E F7"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.packet);
        const auto frame = hexBytes (c.frame);
        EXPECT_EQ (framed (hexBytes (c.packet)), frame);

        const auto body = gsl::span<const std::uint8_t> (frame).subspan (1, frame.size() - 2);
        const auto payload = PacketFraming::packedPayload (body);
        ASSERT_TRUE (payload.has_value());
        EXPECT_EQ (unpacked (Bytes (payload->begin(), payload->end())), hexBytes (c.packet));
    }
}

TEST (PacketFraming, PacksToTheControllersLengthAndBack)
{
    const struct
    {
        std::size_t length;
        std::size_t packedLength;
    } cases[]{{0, 0}, {1, 2}, {7, 8}, {8, 10}, {14, 16}, {21, 25}, {42, 49}, {49, 57}, {77, 89}, {512, 586}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.length);
        const auto packet = counting (c.length);
        const auto bytes = packed (packet);
        EXPECT_EQ (bytes.size(), c.packedLength);

        for (const auto byte : bytes)
            EXPECT_LT (byte, 0x80);

        // The padding byte of the float rule is zero and unpacks to nothing.
        if (c.length > 0 && c.packedLength * 7 >= c.length * 8 + 7)
        {
            EXPECT_EQ (bytes.back(), 0x00);
        }

        EXPECT_EQ (unpacked (bytes), packet);
    }

    EXPECT_EQ (packed ({0xAB}), hexBytes ("55 40"));
}

TEST (PacketFraming, RefusesOutputThatIsTooSmallAndForeignFrames)
{
    std::array<std::uint8_t, 9> out{};
    const auto packet = counting (8);
    EXPECT_FALSE (PacketFraming::pack (packet, gsl::span (out).first (9)).has_value());
    EXPECT_FALSE (
        PacketFraming::unpack (hexBytes ("01 02 03 04 05 06 07 08 09 0A"), gsl::span (out).first (7))
            .has_value());
    EXPECT_FALSE (PacketFraming::writeFrame (counting (4), gsl::span (out)).has_value());
    EXPECT_EQ (out, (std::array<std::uint8_t, 9>{}));

    const struct
    {
        const char* body;
        bool accepted;
    } bodies[]{
        {"00 2F 7E", true},     {"00 2F 7E 00 40", true}, {"00 2F", false},       {"", false},
        {"2F 00 40 60", false}, {"00 2F 7F 00", false},   {"01 2F 7E 00", false},
    };

    for (const auto& c : bodies)
    {
        SCOPED_TRACE (c.body);
        EXPECT_EQ (PacketFraming::packedPayload (hexBytes (c.body)).has_value(), c.accepted);
    }
}
