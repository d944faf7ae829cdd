#include "BleMidiReader.h"
#include "link/BleMidiTransmitter.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace ble_midi_test
{
namespace
{
    using Bytes = std::vector<std::uint8_t>;

    // A message with its time stamp in whole milliseconds.
    struct Timed
    {
        Bytes bytes;
        std::uint32_t ms = 0;
    };

    // A packet as the link took it.
    struct Taken
    {
        Bytes bytes;
        std::uint32_t atMs = 0;
    };

    bool queue (BleMidiTransmitter& transmitter, const Timed& message)
    {
        return transmitter.queue (juce::MidiMessage (
            message.bytes.data(), static_cast<int> (message.bytes.size()), message.ms / 1000.0));
    }

    // The link takes one packet per connection interval: the sender packs what is due at that time.
    std::vector<Taken> runLink (BleMidiTransmitter& transmitter, std::uint32_t fromMs, std::uint32_t untilMs)
    {
        constexpr std::uint32_t intervalMs = 8;
        std::vector<Taken> taken;

        for (auto now = fromMs; now <= untilMs; now += intervalMs)
        {
            if (!transmitter.fill (now))
                continue;

            Bytes bytes (transmitter.packet().size());
            transmitter.packet().copyTo (bytes.data());
            taken.push_back ({bytes, now});
            transmitter.dropPacket();
        }

        return taken;
    }

    bool isRealTime (const Timed& message)
    {
        return message.bytes[0] >= 0xF8;
    }

    std::vector<Timed> ofKind (const std::vector<Timed>& messages, bool realTime)
    {
        std::vector<Timed> kept;
        std::copy_if (messages.begin(), messages.end(), std::back_inserter (kept),
                      [realTime] (const Timed& m) { return isRealTime (m) == realTime; });
        return kept;
    }
} // namespace

// Clock, Start, Continue and Stop queued ahead of their times while a SysEx of the largest size goes out
// over packets, behind notes that leave it the end of the first packet: each leaves no earlier than its
// time and reads back at it, also inside the SysEx and across the 13-bit clock's wrap, with the SysEx's
// time early or late in its 128 ms.
TEST (BleMidiSender, RealTimeMessagesAroundALongSysExLeaveAndReadBackAtTheirTimes)
{
    for (const std::size_t mtu : {23, 247})
    {
        auto insideLaterPackets = 0;

        for (const std::uint32_t start : {2 * 8192 - 60, 3 * 8192 - 3, 5 * 8192 + 1})
        {
            SCOPED_TRACE (testing::Message() << "MTU " << mtu << ", SysEx at " << start << " ms");
            const auto pdu = mtu - 3;
            BleMidiTransmitter transmitter (pdu);
            std::vector<Timed> sent;

            // Notes of four bytes fill the first packet up to the SysEx's start and a few of its bytes.
            for (std::size_t i = 0; i < (pdu - 13) / 4; ++i)
                sent.push_back ({{static_cast<std::uint8_t> (0x90 | (i % 16)), 0x3C, 0x64}, start});

            Bytes sysEx{0xF0, 0x01};
            while (sysEx.size() < BleMidi::maxSysExSize + 1)
                sysEx.push_back (static_cast<std::uint8_t> (sysEx.size()));
            sysEx.push_back (0xF7);
            sent.push_back ({sysEx, start});

            std::vector<Timed> realTime{{{0xFA}, start}, {{0xFC}, start + 180}, {{0xFB}, start + 250}};
            for (std::uint32_t ms = start + 1; ms < start + 300; ms += 5)
                realTime.push_back ({{0xF8}, ms});
            std::sort (realTime.begin(), realTime.end(),
                       [] (const Timed& l, const Timed& r) { return l.ms < r.ms; });
            sent.insert (sent.end(), realTime.begin(), realTime.end());

            for (const auto& message : sent)
                ASSERT_TRUE (queue (transmitter, message));

            const auto taken = runLink (transmitter, start, start + 500);
            BleMidiReader reader;

            for (const auto& packet : taken)
            {
                EXPECT_LE (packet.bytes.size(), pdu);
                EXPECT_TRUE (reader.read (packet.bytes));
            }

            EXPECT_FALSE (reader.holdsSysEx());
            EXPECT_EQ (reader.brokenSysExes, 0);

            std::vector<Timed> read;
            for (const auto& message : reader.messages)
                read.push_back ({message.bytes, message.ms});

            for (const auto realTime : {true, false})
            {
                const auto expected = ofKind (sent, realTime);
                const auto got = ofKind (read, realTime);
                ASSERT_EQ (got.size(), expected.size());

                for (std::size_t i = 0; i < got.size(); ++i)
                {
                    EXPECT_EQ (got[i].bytes, expected[i].bytes) << i;
                    EXPECT_EQ (got[i].ms, expected[i].ms % 8192) << i;
                }
            }

            // No message leaves before its time.
            for (const auto& message : reader.messages)
            {
                const auto sentAt = std::find_if (
                    sent.begin(), sent.end(),
                    [&] (const Timed& m) { return m.bytes == message.bytes && m.ms % 8192 == message.ms; });
                ASSERT_NE (sentAt, sent.end());
                EXPECT_GE (taken[message.packet].atMs, sentAt->ms);
            }

            const auto sysExRead =
                std::find_if (reader.messages.begin(), reader.messages.end(),
                              [] (const BleMidiReader::Message& m) { return m.bytes[0] == 0xF0; });
            ASSERT_NE (sysExRead, reader.messages.end());
            EXPECT_GT (sysExRead->packet, sysExRead->firstPacket);
            insideLaterPackets += static_cast<int> (
                std::count_if (reader.messages.begin(), reader.messages.end(),
                               [&] (const BleMidiReader::Message& m)
                               { return m.insideSysEx && m.packet > sysExRead->firstPacket; }));
        }

        EXPECT_GT (insideLaterPackets, 0) << "MTU " << mtu;
    }
}
} // namespace ble_midi_test

namespace ble_midi_test
{
// A SysEx over three packets loses the second or the third, whose bytes the controller then never gets
// (a write refused twice): the packet that follows breaks it off as a receiver reads it, so that the
// receiver holds none of it, and the next SysEx arrives alone and whole at its time. At times early and
// late in the clock's 128 ms and across its wrap.
TEST (BleMidiSender, ThePacketAfterALostPartOfASysExBreaksItOffForAReceiver)
{
    for (const std::size_t lost : {1, 2})
        for (const std::uint32_t start : {0u, 8191u, 3u * 8192 + 100})
        {
            SCOPED_TRACE (testing::Message() << "packet " << lost << " lost, SysEx at " << start << " ms");
            // At a PDU of 11: header, timestamp, F0, id and 7 bytes; header and 10 bytes; header, 2 bytes,
            // timestamp and F7.
            BleMidiTransmitter transmitter (11);
            Bytes sysEx{0xF0, 0x01};
            while (sysEx.size() < 21)
                sysEx.push_back (static_cast<std::uint8_t> (sysEx.size()));
            sysEx.push_back (0xF7);
            ASSERT_TRUE (queue (transmitter, {sysEx, start}));

            BleMidiReader reader;

            for (std::size_t packet = 0; packet <= lost; ++packet)
            {
                ASSERT_TRUE (transmitter.fill (start));
                Bytes bytes (transmitter.packet().size());
                transmitter.packet().copyTo (bytes.data());

                if (packet < lost)
                {
                    EXPECT_TRUE (reader.read (bytes));
                    transmitter.dropPacket();
                }
                else
                {
                    transmitter.losePacket();
                }
            }

            ASSERT_TRUE (reader.holdsSysEx());

            for (const auto& packet : runLink (transmitter, start, start + 100))
                reader.read (packet.bytes);

            EXPECT_FALSE (reader.holdsSysEx());
            EXPECT_EQ (reader.brokenSysExes, 1);
            EXPECT_TRUE (reader.messages.empty());

            const Timed next{{0xF0, 0x02, 0x05, 0xF7}, start + 300};
            ASSERT_TRUE (queue (transmitter, next));

            for (const auto& packet : runLink (transmitter, start + 300, start + 400))
                EXPECT_TRUE (reader.read (packet.bytes));

            ASSERT_EQ (reader.messages.size(), 1u);
            EXPECT_EQ (reader.messages[0].bytes, next.bytes);
            EXPECT_EQ (reader.messages[0].ms, next.ms % 8192);
            EXPECT_EQ (reader.brokenSysExes, 1);
        }
}
} // namespace ble_midi_test
