#include "sim/SimBleMidi.h"

#include <gtest/gtest.h>

namespace
{
using Bytes = sim::SimBleMidi::Bytes;

class SimBleMidiTest : public testing::Test
{
protected:
    SimBleMidiTest()
    {
        sim::SimBleMidi::addService (peer, true, false);
        auto characteristic = peer.findCharacteristic (sim::SimBleMidi::midiCharacteristic);
        characteristic->configuration = ble::ClientConfiguration::notify;
        subscription = characteristic->valueChanged.add ([this] (std::vector<std::uint8_t> bytes)
                                                         { notified.push_back (std::move (bytes)); });
        peer.connect();
        executor.runPending();
        midi.attach();
    }

    std::vector<Bytes> sent()
    {
        executor.runPending();
        return notified;
    }

    void write (const Bytes& bytes)
    {
        peer.answerWrite ({sim::SimBleMidi::midiCharacteristic, bytes, ble::WriteOption::withResponse});
        executor.runPending();
    }

    ble::ManualClock clock;
    ble::ManualExecutor executor{clock};
    sim::SimPeer peer{executor, 0x0a0b0c0d0e0f, "Yuvo"};
    sim::SimBleMidi midi{peer};
    ble::Subscription subscription;
    std::vector<Bytes> notified;
};

TEST_F (SimBleMidiTest, SendsMidiAsFixedBytes)
{
    midi.sendNote (0, 0x3C, 0x64);
    midi.sendProgramChanges (1, {5, 6, 7});
    midi.sendSysExWithRealTime ({0x01, 0x02, 0x03}, 2, 0xF8);
    midi.sendSysEx ({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 8);
    midi.sendPacket ({1, 3, 0, 0}, 8);
    midi.sendRaw ({0x80, 0x3C});

    EXPECT_EQ (sent(), (std::vector<Bytes>{{0x80, 0x80, 0x90, 0x3C, 0x64},
                                           {0x80, 0x80, 0xC1, 5, 6, 7},
                                           {0x80, 0x80, 0xF0, 0x01, 0x02, 0x80, 0xF8, 0x03, 0x80, 0xF7},
                                           {0x80, 0x80, 0xF0, 1, 2, 3, 4, 5},
                                           {0x80, 6, 7, 8, 9, 10, 0x80, 0xF7},
                                           {0x80, 0x80, 0xF0, 0x00, 0x2F, 0x7E, 0x00, 0x40},
                                           {0x80, 0x60, 0x00, 0x00, 0x80, 0xF7},
                                           {0x80, 0x3C}}));
}

TEST_F (SimBleMidiTest, RecordsTheMidiItReceives)
{
    write ({0x80, 0x80, 0x90, 0x3C, 0x64, 0x80, 0xFE, 0x3E, 0x64, 0x80, 0xC0, 0x05, 0x06});
    write ({0x80, 0x80, 0xF2, 0x10, 0x20, 0x80, 0xF0, 0x01, 0x02});
    write ({0x80, 0x03, 0x80, 0xF8, 0x04, 0x80, 0xF7});

    EXPECT_EQ (midi.getReceivedMidi(), (std::vector<Bytes>{{0x90, 0x3C, 0x64},
                                                           {0xFE},
                                                           {0x90, 0x3E, 0x64},
                                                           {0xC0, 0x05},
                                                           {0xC0, 0x06},
                                                           {0xF2, 0x10, 0x20},
                                                           {0xF8},
                                                           {0xF0, 0x01, 0x02, 0x03, 0x04, 0xF7}}));
}

// A status byte other than F7 or a real-time one breaks the SysEx off: it is dropped, the status read.
TEST_F (SimBleMidiTest, DropsASysExBrokenOffByAStatusByte)
{
    write ({0x80, 0x80, 0xF0, 0x01, 0x02});
    write ({0x80, 0x80, 0x80});
    EXPECT_FALSE (midi.holdsUnfinishedSysEx());

    write ({0x80, 0x80, 0xF0, 0x01, 0x02, 0x80, 0x90, 0x3C, 0x64});
    write ({0x80, 0x03, 0x80, 0xF7});

    EXPECT_EQ (midi.getReceivedMidi(), (std::vector<Bytes>{{0x90, 0x3C, 0x64}}));
}

TEST_F (SimBleMidiTest, AnswersADeviceInfoRequestArrivingOverBleMidi)
{
    peer.setMaxPduSize (20);
    write ({0x80, 0x80, 0xF0, 0x00, 0x2F, 0x7E, 0x00, 0x40});
    write ({0x80, 0x60, 0x00, 0x00, 0x80, 0xF7});
    ASSERT_EQ (midi.getReceivedPackets(), (std::vector<Bytes>{{1, 3, 0, 0}}));

    const auto notifications = sent();
    ASSERT_FALSE (notifications.empty());
    EXPECT_EQ (Bytes (notifications[0].begin(), notifications[0].begin() + 6),
               (Bytes{0x80, 0x80, 0xF0, 0x00, 0x2F, 0x7E}));

    Bytes packed;

    for (const auto& packet : notifications)
    {
        EXPECT_LE (packet.size(), 20u);
        const auto skip = &packet == &notifications.front() ? 6 : 1;
        packed.insert (packed.end(), packet.begin() + skip, packet.end());
    }

    ASSERT_EQ (Bytes (packed.end() - 2, packed.end()), (Bytes{0x80, 0xF7}));
    packed.resize (packed.size() - 2);
    const auto reply = sim::SimBleMidi::unpack7 (packed);
    ASSERT_GE (reply.size(), 4u + 35u);
    EXPECT_EQ (Bytes (reply.begin(), reply.begin() + 7), (Bytes{1, 3, 35, 0, 1, 7, 2}));
}

TEST (SimBleMidiPacking, SevenBitBytesAsFixedBytes)
{
    EXPECT_EQ (sim::SimBleMidi::pack7 ({0xFF}), (Bytes{0x7F, 0x40}));
    EXPECT_EQ (sim::SimBleMidi::pack7 ({1, 3, 0, 0}), (Bytes{0x00, 0x40, 0x60, 0x00, 0x00}));
    EXPECT_EQ (sim::SimBleMidi::pack7 (Bytes (7, 0xFF)), Bytes (8, 0x7F));

    const auto packed = sim::SimBleMidi::pack7 (Bytes (21, 0xA5));
    ASSERT_EQ (packed.size(), 25u);
    EXPECT_EQ (packed.back(), 0x00);
    EXPECT_EQ (sim::SimBleMidi::unpack7 (packed), Bytes (21, 0xA5));
}
} // namespace
