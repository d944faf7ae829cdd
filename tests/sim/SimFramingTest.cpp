#include "sim/SimFraming.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace
{
using Bytes = sim::framing::Bytes;

Bytes hex (const std::string& text)
{
    std::istringstream in (text);
    Bytes bytes;
    for (std::string word; in >> word;)
        bytes.push_back (static_cast<std::uint8_t> (std::stoul (word, nullptr, 16)));
    return bytes;
}
} // namespace

TEST (SimFraming, FramesAndReadsTheFixedBytes)
{
    const struct
    {
        const char* packet;
        const char* frame;
    } cases[]{
        {"01 03 00 00", "F0 00 2F 7E 00 40 60 00 00 F7"},
        {"01 05 01 00 65", "F0 00 2F 7E 00 41 20 10 03 14 F7"},
        {"AB", "F0 00 2F 7E 55 40 F7"},
        {"01 78 10 00 10 00 00 00 00 00 00 3F 11 00 00 00 00 00 80 3F",
         "F0 00 2F 7E 00 5E 02 00 00 40 00 00 00 00 00 00 01 7C 22 00 00 00 00 00 04 00 7E F7"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.packet);
        const auto frame = hex (c.frame);
        EXPECT_EQ (sim::framing::frame (hex (c.packet)), frame);

        sim::framing::Reassembler reassembler;
        const auto bodies = reassembler.add (frame);
        ASSERT_EQ (bodies.size(), 1u);
        EXPECT_EQ (sim::framing::packetOf (bodies[0]), hex (c.packet));
    }
}

TEST (SimFraming, TwentyOneBytesTakeTwentyFivePackedBytesAndComeBack)
{
    Bytes packet (21, 0xFF);
    const auto frame = sim::framing::frame (packet);
    ASSERT_EQ (frame.size(), 25u + 5u);
    EXPECT_EQ (frame[frame.size() - 2], 0x00);
    EXPECT_EQ (sim::framing::packetOf (Bytes (frame.begin() + 1, frame.end() - 1)), packet);
}

TEST (SimFraming, ReassemblesChunksAndDropsSpoiledOrForeignFrames)
{
    sim::framing::Reassembler reassembler;
    const auto frame = hex ("F0 00 2F 7E 00 40 60 00 00 F7");

    EXPECT_TRUE (reassembler.add (Bytes (frame.begin(), frame.begin() + 4)).empty());
    EXPECT_EQ (reassembler.add (Bytes (frame.begin() + 4, frame.end())).size(), 1u);
    EXPECT_TRUE (reassembler.add (hex ("F0 00 2F 7E 80 F7")).empty());
    EXPECT_EQ (reassembler.add (hex ("F0 00 2F F0 00 2F 7E 00 F7")),
               (std::vector<Bytes>{hex ("00 2F 7E 00")}));
    EXPECT_FALSE (sim::framing::packetOf (hex ("2F 00 40")).has_value());
    EXPECT_FALSE (sim::framing::packetOf (hex ("00 2F")).has_value());
}
