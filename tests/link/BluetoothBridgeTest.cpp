#include "link/BluetoothBridge.h"
#include "core/Log.h"
#include "core/YuvoPacking.h"
#include "link/BleTransport.h"
#include "link/DeviceRecords.h"
#include "sim/SimController.h"
#include "tests/link/AdapterFixture.h"
#include "tests/link/HexBytes.h"
#include "tests/link/RadioBridgeFixture.h"

#include <gtest/gtest.h>

#include <numeric>

namespace
{
using Bytes = std::vector<std::uint8_t>;

// Records the writes; the test completes them.
struct StubTransport
{
    void write (const juce::Uuid& characteristic, gsl::span<const std::byte> bytes, bool withResponse)
    {
        EXPECT_EQ (characteristic, juce::Uuid ("65e92bb0-8dfb-11ea-bc55-0242ac130003"));
        EXPECT_TRUE (withResponse);
        const auto* first = reinterpret_cast<const std::uint8_t*> (bytes.data());
        writes.emplace_back (first, first + bytes.size());
    }

    std::vector<std::size_t> lengths() const
    {
        std::vector<std::size_t> result;
        for (const auto& written : writes)
            result.push_back (written.size());
        return result;
    }

    std::vector<Bytes> writes;
};

using Bridge = BluetoothBridge<StubTransport>;

// A packet whose frame is the given number of bytes long (at least 7).
Bytes packetWithFrameOf (std::size_t frameLength)
{
    std::size_t n = 0;
    while (PacketFraming::frameLength (PacketFraming::packedLength (n)) < frameLength)
        ++n;

    EXPECT_EQ (PacketFraming::frameLength (PacketFraming::packedLength (n)), frameLength);
    Bytes packet (n);
    std::iota (packet.begin(), packet.end(), std::uint8_t{1});
    return packet;
}

Bytes frameOf (const Bytes& packet)
{
    Bytes frame (PacketFraming::frameLength (PacketFraming::packedLength (packet.size())));
    PacketFraming::writeFrame (packet, frame);
    return frame;
}

class BridgeTest : public testing::Test
{
protected:
    ~BridgeTest() override { juce::Logger::setCurrentLogger (nullptr); }

    std::unique_ptr<Bridge> makeBridge (std::size_t maxPdu)
    {
        return std::make_unique<Bridge> (
            transport,
            [this] (gsl::span<const std::byte> bytes)
            {
                const auto* first = reinterpret_cast<const std::uint8_t*> (bytes.data());
                packets.emplace_back (first, first + bytes.size());
            },
            maxPdu);
    }

    juce::String logText() const { return logger->getLogFile().loadFileAsString(); }

    StubTransport transport;
    std::vector<Bytes> packets;
    std::unique_ptr<juce::FileLogger> logger = createLogger();
};
} // namespace

TEST_F (BridgeTest, RefusesAFrameTheTransmitRingCannotHold)
{
    // Nothing is written with a maximum PDU of 0, so the ring keeps all it was given.
    auto bridge = makeBridge (0);
    EXPECT_TRUE (bridge->sendPacket (packetWithFrameOf (591)));
    EXPECT_TRUE (bridge->sendPacket (packetWithFrameOf (49)));
    ASSERT_EQ (bridge->link.queuedBytes(), 640u);

    EXPECT_FALSE (bridge->sendCommand5 (100));
    EXPECT_EQ (bridge->link.queuedBytes(), 640u);
    EXPECT_TRUE (bridge->requestBatteryLevel());
    EXPECT_EQ (bridge->link.queuedBytes(), 650u);
    EXPECT_TRUE (transport.writes.empty());
    EXPECT_EQ (bridge->link.chunksInFlight(), 0u);
}

TEST_F (BridgeTest, CutsFramesIntoChunksOfTheMaximumPduUpTo255Bytes)
{
    const struct
    {
        std::size_t maxPdu;
        std::size_t frameLength;
        std::vector<std::size_t> writes;
    } cases[]{
        {20, 57, {20, 20, 17}},
        {57, 57, {57}},
        {512, 591, {255, 255, 81}},
        {0, 57, {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.maxPdu);
        transport.writes.clear();
        auto bridge = makeBridge (c.maxPdu);
        const auto packet = packetWithFrameOf (c.frameLength);

        EXPECT_TRUE (bridge->sendPacket (packet));
        EXPECT_EQ (transport.lengths(), c.writes);

        Bytes written;
        for (const auto& chunk : transport.writes)
            written.insert (written.end(), chunk.begin(), chunk.end());

        if (!c.writes.empty())
        {
            EXPECT_EQ (written, frameOf (packet));
        }

        for (std::size_t i = 0; i < c.writes.size(); ++i)
        {
            EXPECT_TRUE (bridge->link.isIn<fsm::bridge_sender::sending>());
            bridge->link.onWriteDone (true);
        }

        EXPECT_EQ (transport.writes.size(), c.writes.size());
        EXPECT_EQ (bridge->link.queuedBytes(), c.writes.empty() ? c.frameLength : 0u);
        EXPECT_EQ (bridge->link.isIn<fsm::bridge_sender::idle>(), !c.writes.empty());
    }
}

// Eight chunks in flight stall the sender; each completion, and each failure, retires the oldest and
// lets the next chunk out. No empty write follows the last chunk.
TEST_F (BridgeTest, AWindowOfEightChunksReleasedOneByOne)
{
    for (const auto success : {true, false})
    {
        SCOPED_TRACE (success);
        transport.writes.clear();
        auto bridge = makeBridge (20);

        EXPECT_TRUE (bridge->sendPacket (packetWithFrameOf (200)));
        EXPECT_EQ (transport.lengths(), std::vector<std::size_t> (8, 20));
        EXPECT_TRUE (bridge->link.isIn<fsm::bridge_sender::stalled>());

        bridge->link.onWriteDone (success);
        EXPECT_EQ (transport.writes.size(), 9u);
        EXPECT_EQ (bridge->link.chunksInFlight(), 8u);
        EXPECT_EQ (bridge->link.queuedBytes(), 180u);

        bridge->link.onWriteDone (success);
        bridge->link.onWriteDone (success);
        EXPECT_EQ (transport.lengths(), std::vector<std::size_t> (10, 20));

        while (bridge->link.chunksInFlight() > 0)
            bridge->link.onWriteDone (success);

        EXPECT_EQ (transport.writes.size(), 10u);
        EXPECT_EQ (bridge->link.queuedBytes(), 0u);
        EXPECT_TRUE (bridge->link.isIn<fsm::bridge_sender::idle>());
    }
}

// Frames of several lengths, sent while others are still in flight, come out whole and in order
// while the transmit ring wraps around many times.
TEST_F (BridgeTest, WritesEveryFrameWholeInOrderAsTheRingWraps)
{
    auto bridge = makeBridge (20);
    Bytes expected;

    for (std::size_t round = 0; round < 12; ++round)
    {
        for (const auto packetLength : {170u, 45u, 260u})
        {
            Bytes packet (packetLength + round);
            std::iota (packet.begin(), packet.end(), static_cast<std::uint8_t> (round));
            const auto frame = frameOf (packet);
            EXPECT_TRUE (bridge->sendPacket (packet));
            expected.insert (expected.end(), frame.begin(), frame.end());
        }

        while (bridge->link.chunksInFlight() > 0)
            bridge->link.onWriteDone (true);
    }

    Bytes written;
    for (const auto& chunk : transport.writes)
        written.insert (written.end(), chunk.begin(), chunk.end());

    EXPECT_EQ (written, expected);
    EXPECT_TRUE (bridge->link.isIn<fsm::bridge_sender::idle>());
}

TEST_F (BridgeTest, AFailedWriteIsRetiredWithALogLineAndTheLinkGoesOn)
{
    auto bridge = makeBridge (20);
    EXPECT_TRUE (bridge->sendPacket (packetWithFrameOf (57)));

    bridge->link.onWriteDone (false);
    EXPECT_EQ (bridge->link.queuedBytes(), 37u);
    EXPECT_TRUE (logText().contains ("a write failed; its chunk of 20 bytes is dropped"));

    bridge->link.onWriteDone (true);
    bridge->link.onWriteDone (true);
    EXPECT_TRUE (bridge->link.isIn<fsm::bridge_sender::idle>());

    EXPECT_TRUE (bridge->requestSettings());
    ASSERT_EQ (transport.writes.size(), 4u);
    EXPECT_EQ (transport.writes.back(), hexBytes ("F0 00 2F 7E 00 5C 40 00 00 F7"));

    // A completion with nothing in flight retires nothing.
    bridge->link.onWriteDone (true);
    bridge->link.onWriteDone (false);
    EXPECT_EQ (bridge->link.queuedBytes(), 0u);
    EXPECT_TRUE (bridge->link.isIn<fsm::bridge_sender::idle>());
}

TEST_F (BridgeTest, TypedSendersQueueTheirPacketsOrSayTheyDidNot)
{
    auto bridge = makeBridge (255);
    Yuvo::DeviceSettings settings;

    EXPECT_TRUE (bridge->sendCommand5 (101));
    EXPECT_TRUE (bridge->sendSettings (settings, Yuvo::MessageId::writeSettings));
    EXPECT_TRUE (bridge->sendDataPacket (126, Yuvo::BankRequest{5, 2, 0}, hexBytes ("AA BB")));
    ASSERT_EQ (transport.writes.size(), 3u);
    EXPECT_EQ (transport.writes[0], hexBytes ("F0 00 2F 7E 00 41 20 10 03 14 F7"));

    // A record the builder refuses queues nothing.
    for (auto& set : settings.commands.sets)
        for (std::uint8_t button = 0; button < Yuvo::ButtonEventSet::capacity; ++button)
            set.insert ({button, 1});
    EXPECT_FALSE (bridge->sendSettings (settings, Yuvo::MessageId::writeSettings));
    EXPECT_FALSE (bridge->sendDataPacket (126, Yuvo::BankRequest{}, Bytes (513)));
    EXPECT_EQ (transport.writes.size(), 3u);
}

namespace
{
Bytes joined (std::initializer_list<Bytes> parts)
{
    Bytes result;
    for (const auto& part : parts)
        result.insert (result.end(), part.begin(), part.end());
    return result;
}

Bytes repeated (std::size_t n, std::uint8_t value)
{
    return Bytes (n, value);
}
} // namespace

// Received notifications: what is delivered after each one, and what is logged. Every case ends with a
// valid frame that must come through, so no fault leaves the receiver stuck.
TEST_F (BridgeTest, ReassemblesFramesAndDropsWhatCannotBeOne)
{
    const auto first = hexBytes ("01 03 00 00");
    const auto second = hexBytes ("01 05 01 00 65");
    const auto f1 = frameOf (first);
    const auto f2 = frameOf (second);
    const auto id = hexBytes ("F0 00 2F 7E");

    const struct
    {
        const char* name;
        std::vector<Bytes> notifications;
        std::vector<std::size_t> deliveredAfter;
        std::vector<Bytes> packets;
        const char* logged;
    } cases[]{
        {"two frames in one notification", {joined ({f1, f2})}, {2}, {first, second}, nullptr},
        {"one frame over three notifications",
         {Bytes (f2.begin(), f2.begin() + 1), Bytes (f2.begin() + 1, f2.begin() + 6),
          Bytes (f2.begin() + 6, f2.end())},
         {0, 0, 1},
         {second},
         nullptr},
        {"bytes before the start",
         {joined ({hexBytes ("01 02 F7 03"), f1})},
         {1},
         {first},
         "4 bytes outside a frame"},
        {"a second start before the end",
         {joined ({Bytes (f2.begin(), f2.begin() + 7), f1})},
         {1},
         {first},
         "restarted before its end; 6 bytes dropped"},
        {"a byte above 0x7F inside",
         {joined ({hexBytes ("F0 00 2F 7E 00 C0 60 00 00 F7"), f2})},
         {1},
         {second},
         "a frame holding a byte above 0x7F dropped"},
        {"a one-byte id, a short frame and another maker's id",
         {joined ({hexBytes ("F0 2F 00 40 60 00 00 F7 F0 00 2F F7 F0 00 2F 7D 00 40 60 00 00 F7"), f1})},
         {1},
         {first},
         nullptr},
        {"a packet over 512 bytes",
         {frameOf (Bytes (512, 0x22)), frameOf (Bytes (513, 0x22))},
         {1, 1},
         {Bytes (512, 0x22)},
         "a frame of a 513-byte packet dropped"},
        {"more than the receive buffer holds",
         {joined ({id, repeated (300, 0)}), repeated (300, 0), joined ({repeated (300, 0), f1})},
         {0, 0, 1},
         {first},
         "overflow the receive buffer; a partial frame of 650 bytes dropped"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        packets.clear();
        auto bridge = makeBridge (20);
        const auto logBefore = logText().length();

        for (std::size_t i = 0; i < c.notifications.size(); ++i)
        {
            bridge->link.onDataReceived (gsl::as_bytes (gsl::span<const std::uint8_t> (c.notifications[i])));
            EXPECT_EQ (packets.size(), c.deliveredAfter[i]) << "after notification " << i;
        }

        EXPECT_EQ (packets, c.packets);
        const auto logged = logText().substring (logBefore);
        if (c.logged != nullptr)
        {
            EXPECT_TRUE (logged.contains (c.logged)) << logged;
        }
        else
        {
            EXPECT_TRUE (logged.isEmpty()) << logged;
        }

        bridge->link.onDataReceived (gsl::as_bytes (gsl::span<const std::uint8_t> (f2)));
        EXPECT_EQ (packets.back(), second);
    }
}

//==============================================================================
// The link on the simulated radio: the adapter, a simulated controller and a manual executor.
namespace
{
using Fault = sim::SimController::AnswerFault;
using radio_bridge_test::parsed;
using radio_bridge_test::RadioBridgeTest;

class SmallPduRadioBridgeTest : public RadioBridgeTest
{
protected:
    SmallPduRadioBridgeTest()
        : RadioBridgeTest (23)
    {
    }
};
} // namespace

// Each request is answered with a record the application's own readers accept.
TEST_F (RadioBridgeTest, RequestsAreAnsweredEndToEnd)
{
    controller->setFirmwareVersion (1, 8, 3);
    controller->setSerialNumber ("YV-42");

    const struct
    {
        const char* name;
        std::function<bool (BluetoothBridge<BleTransport>&)> send;
        std::uint8_t answerId;
        std::function<bool (Yuvo::ByteReader&)> read;
    } cases[]{
        {"device information", [] (auto& b) { return b.requestDeviceInfo(); }, 3,
         [] (Yuvo::ByteReader& in)
         {
             const auto info = Yuvo::readDeviceInformation (in);
             return info.has_value() && info->firmware == Yuvo::Version{1, 8, 3} &&
                    info->serialNumberText() == "YV-42";
         }},
        {"battery", [] (auto& b) { return b.requestBatteryLevel(); }, 2,
         [] (Yuvo::ByteReader& in)
         {
             const auto battery = Yuvo::readBatteryRecord (in);
             return battery.has_value() && battery->level == 80.0f;
         }},
        {"settings", [] (auto& b) { return b.requestSettings(); }, 114,
         [] (Yuvo::ByteReader& in)
         {
             const auto settings = Yuvo::decodeDeviceSettings (in);
             return settings.has_value() && settings->orientation == 1;
         }},
        {"Yuvofront", [] (auto& b) { return b.requestYuvofrontSlots(); }, 118,
         [] (Yuvo::ByteReader& in) { return Yuvo::decodeYuvofrontPreset (in).has_value(); }},
        {"gyro bias", [] (auto& b) { return b.sendQuery (106); }, 106,
         [] (Yuvo::ByteReader& in) { return Yuvo::readGyroBias (in).has_value(); }},
        {"greeting", [] (auto& b) { return b.sendCommand5 (101); }, 5,
         [] (Yuvo::ByteReader& in) { return in.u8() == 101; }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        packets.clear();
        EXPECT_TRUE (c.send (*bridge));
        pump();

        ASSERT_EQ (packets.size(), 1u);
        const auto packet = parsed (packets[0]);
        ASSERT_TRUE (packet.has_value());
        EXPECT_EQ (packet->header.id, c.answerId);
        Yuvo::ByteReader in (packet->payload);
        EXPECT_TRUE (c.read (in));
        EXPECT_TRUE (bridge->link.isIn<fsm::bridge_sender::idle>());
    }

    EXPECT_TRUE (bridge->sendCommand5 (100));
    pump();
    EXPECT_EQ (controller->countReceived (5, 100), 1);
    EXPECT_EQ (packets.size(), 1u);
}

// The controller's streams and its faulty answers, as the link hands them on.
TEST_F (RadioBridgeTest, DeliversStreamedPacketsAndDropsFaultyAnswers)
{
    const auto gesture = sim::SimController::gesturePacket ({{0x10, 0.5f}, {0x11, 1.0f}});
    const auto toggle = sim::SimController::packet (121);

    controller->sendTwoInOne (gesture, toggle);
    controller->sendSplit (gesture, {3, 11, 20});
    controller->send (controller->batteryPacket());
    pump();
    EXPECT_EQ (packets, (std::vector<Bytes>{gesture, toggle, gesture, controller->batteryPacket()}));

    const struct
    {
        Fault fault;
        std::size_t delivered;
        bool readable;
    } cases[]{
        {Fault::silent, 0, false},
        {Fault::wrongLength, 1, false},
        {Fault::wrongManufacturerId, 0, false},
        {Fault::bytesBeforeStart, 1, true},
        {Fault::oversized, 0, false},
        {Fault::late, 0, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (static_cast<int> (c.fault));
        packets.clear();
        controller->setAnswerFault (3, c.fault);
        bridge->requestDeviceInfo();
        pump();

        ASSERT_EQ (packets.size(), c.delivered);
        if (c.delivered > 0)
        {
            Yuvo::ByteReader in (parsed (packets[0])->payload);
            EXPECT_EQ (Yuvo::readDeviceInformation (in).has_value(), c.readable);
        }
    }

    controller->releaseHeldAnswers();
    pump();
    ASSERT_EQ (packets.size(), 1u);
    EXPECT_EQ (packets[0][1], 3);
}

// A chunk whose write fails is retired; the controller restarts at the next frame start.
TEST_F (SmallPduRadioBridgeTest, AWriteFaultInsideAFrameLeavesTheLinkUsable)
{
    // The second chunk never reaches the air.
    controller->setWriteObserver (
        [this] (const sim::SimPeer::Write&)
        {
            if (controller->getPeer().getWrites().size() == 1)
                radio.injectFault (sim::Operation::writeValue, sim::Fault::asyncError());
        });

    EXPECT_TRUE (bridge->sendSettings (Yuvo::DeviceSettings{}, Yuvo::MessageId::writeSettings));
    pump();
    EXPECT_EQ (writeLengths(), (std::vector<std::size_t>{20, 8}));
    EXPECT_TRUE (bridge->link.isIn<fsm::bridge_sender::idle>());
    EXPECT_EQ (bridge->link.queuedBytes(), 0u);

    EXPECT_TRUE (bridge->requestDeviceInfo());
    pump();
    ASSERT_EQ (packets.size(), 1u);
    EXPECT_EQ (packets[0][1], 3);
}

// The connection replaces its bridge when the maximum PDU changes; the old bridge's writes still
// complete, into the new one, and everything arrives.
TEST_F (SmallPduRadioBridgeTest, AMaxPduChangeInTheMiddleOfATransfer)
{
    Yuvo::DeviceSettings settings;
    settings.orientation = 1;
    EXPECT_TRUE (bridge->sendSettings (settings, Yuvo::MessageId::writeSettings));

    controller->getPeer().setMaxPduSize (67);
    replaceBridge (64);
    EXPECT_TRUE (bridge->sendSettings (settings, Yuvo::MessageId::writeSettings));
    pump();
    EXPECT_EQ (BleAdapter::getMaxPdu (node), 64);

    EXPECT_EQ (writeLengths(), (std::vector<std::size_t>{20, 20, 8, 48}));
    EXPECT_EQ (controller->countReceived (Yuvo::MessageId::writeSettings), 2);
    EXPECT_EQ (controller->getStoredSettings()[17], 1);
    EXPECT_TRUE (bridge->link.isIn<fsm::bridge_sender::idle>());
    EXPECT_EQ (bridge->link.queuedBytes(), 0u);

    EXPECT_TRUE (bridge->requestSettings());
    pump();
    ASSERT_EQ (packets.size(), 1u);
    EXPECT_EQ (packets[0][1], 114);
}
