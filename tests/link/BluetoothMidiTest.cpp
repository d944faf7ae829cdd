#include "link/BluetoothMidiBridge.h"
#include "sim/SimBleMidi.h"

#include <gtest/gtest.h>

namespace
{
using Bytes = std::vector<std::uint8_t>;

struct RecordingTransport
{
    struct Write
    {
        Bytes bytes;
        bool withResponse = false;
    };

    std::vector<Write> writes;

    void write (const juce::Uuid& characteristic, gsl::span<const std::byte> bytes, bool withResponse)
    {
        EXPECT_EQ (characteristic, juce::Uuid ("7772e5db-3868-4112-a1a9-f2669d106bf3"));
        const auto* raw = reinterpret_cast<const std::uint8_t*> (bytes.data());
        writes.push_back ({Bytes (raw, raw + bytes.size()), withResponse});
    }

    std::vector<Bytes> written() const
    {
        std::vector<Bytes> all;

        for (const auto& write : writes)
            all.push_back (write.bytes);

        return all;
    }
};

Bytes bytesOf (const juce::MidiMessage& message)
{
    return {message.getRawData(), message.getRawData() + message.getRawDataSize()};
}

juce::MidiMessage messageOf (const Bytes& bytes)
{
    return {bytes.data(), static_cast<int> (bytes.size()), 0.0};
}

Bytes sysExWith (std::size_t bytesAfterF0)
{
    Bytes message{0xF0, 0x01};

    while (message.size() < bytesAfterF0 + 1)
        message.push_back (static_cast<std::uint8_t> (message.size() & 0x7F));

    message.push_back (0xF7);
    return message;
}

// A notification of one SysEx holding n bytes between F0 and F7 (the one-byte id 0x01 first).
Bytes notificationWithSysEx (std::size_t n)
{
    Bytes packet{0x80, 0x80, 0xF0};
    const auto sysEx = sysExWith (n);
    packet.insert (packet.end(), sysEx.begin() + 1, sysEx.end() - 1);
    packet.push_back (0x80);
    packet.push_back (0xF7);
    return packet;
}

class Endpoint
{
public:
    RecordingTransport transport;
    std::vector<Bytes> midi;
    std::vector<double> times;
    std::vector<Bytes> packets;
    BluetoothMidiBridge<RecordingTransport> bridge;

    explicit Endpoint (std::size_t maxPdu = 20)
        : bridge (
              transport,
              [this] (gsl::span<const std::byte> packet)
              {
                  const auto* raw = reinterpret_cast<const std::uint8_t*> (packet.data());
                  packets.emplace_back (raw, raw + packet.size());
              },
              [this] (const juce::MidiMessage& message)
              {
                  midi.push_back (bytesOf (message));
                  times.push_back (message.getTimeStamp());
              },
              maxPdu)
    {
    }

    void notify (const Bytes& bytes)
    {
        bridge.onDataReceived (gsl::as_bytes (gsl::span<const std::uint8_t> (bytes)));
    }
};

//==============================================================================
struct ParseCase
{
    const char* name;
    std::vector<Bytes> notifications;
    std::vector<Bytes> expected;
    // Seconds of each message, when the row is about them.
    std::vector<double> times = {};
};

TEST (BleMidiParser, DecodesNotificationsIntoMessages)
{
    const std::vector<ParseCase> cases{
        {"running status with a timestamp",
         {{0x80, 0x80, 0x90, 0x3C, 0x64, 0x80, 0x3E, 0x64}},
         {{0x90, 0x3C, 0x64}, {0x90, 0x3E, 0x64}}},
        {"running status without a timestamp",
         {{0x80, 0x80, 0x90, 0x3C, 0x64, 0x3E, 0x64}},
         {{0x90, 0x3C, 0x64}, {0x90, 0x3E, 0x64}}},
        {"data bytes right after the header", {{0x80, 0x3C, 0x64}}, {}},
        {"program change", {{0x80, 0x80, 0xC0, 0x05}}, {{0xC0, 0x05}}},
        {"eleven bytes, three messages",
         {{0x80, 0x80, 0x90, 0x3E, 0x64, 0x40, 0x64, 0x80, 0xB0, 0x07, 0x40}},
         {{0x90, 0x3E, 0x64}, {0x90, 0x40, 0x64}, {0xB0, 0x07, 0x40}}},
        {"program change running status with a timestamp",
         {{0x80, 0x80, 0xC0, 0x05, 0x81, 0x06}},
         {{0xC0, 0x05}, {0xC0, 0x06}}},
        {"program change running status without a timestamp",
         {{0x80, 0x80, 0xC0, 0x05, 0x06, 0x07}},
         {{0xC0, 0x05}, {0xC0, 0x06}, {0xC0, 0x07}}},
        {"channel pressure running status", {{0x80, 0x80, 0xD3, 0x40, 0x41}}, {{0xD3, 0x40}, {0xD3, 0x41}}},
        {"system common data bytes",
         {{0x80, 0x80, 0xF1, 0x12, 0x80, 0xF3, 0x04, 0x80, 0xF2, 0x10, 0x20, 0x80, 0xF6, 0x80, 0xC0, 0x01}},
         {{0xF1, 0x12}, {0xF3, 0x04}, {0xF2, 0x10, 0x20}, {0xF6}, {0xC0, 0x01}}},
        {"system common keeps running status",
         {{0x80, 0x80, 0x90, 0x3C, 0x64, 0x80, 0xF6, 0x80, 0x3E, 0x64, 0x80, 0xF2, 0x10, 0x20, 0x80, 0x40,
           0x64}},
         {{0x90, 0x3C, 0x64}, {0xF6}, {0x90, 0x3E, 0x64}, {0xF2, 0x10, 0x20}, {0x90, 0x40, 0x64}}},
        {"system common keeps running status without a timestamp after it",
         {{0x80, 0x80, 0x90, 0x3C, 0x64, 0x80, 0xF6, 0x3E, 0x64}},
         {{0x90, 0x3C, 0x64}, {0xF6}, {0x90, 0x3E, 0x64}}},
        {"real-time keeps running status",
         {{0x80, 0x80, 0x90, 0x3C, 0x64, 0x80, 0xF8, 0x3E, 0x64}},
         {{0x90, 0x3C, 0x64}, {0xF8}, {0x90, 0x3E, 0x64}}},
        {"real-time inside a message",
         {{0x80, 0x80, 0x90, 0x80, 0xF8, 0x3C, 0x64, 0x80, 0xB0, 0x07, 0x80, 0xFA, 0x40, 0x80, 0x08, 0x80,
           0xFE, 0x41}},
         {{0xF8}, {0x90, 0x3C, 0x64}, {0xFA}, {0xB0, 0x07, 0x40}, {0xFE}, {0xB0, 0x08, 0x41}}},
        {"undefined status bytes are ignored",
         {{0x80, 0x80, 0x90, 0x3C, 0x64, 0x80, 0xF4, 0x80, 0x3E, 0x64, 0x80, 0xF9,
           0x80, 0xFD, 0x80, 0xF5, 0x3F, 0x64, 0x80, 0x90, 0x80, 0xF9, 0x40, 0x64}},
         {{0x90, 0x3C, 0x64}, {0x90, 0x3E, 0x64}, {0x90, 0x3F, 0x64}, {0x90, 0x40, 0x64}}},
        {"data bytes without running status are skipped up to the next status",
         {{0x80, 0x3C, 0x64, 0x80, 0x90, 0x3E, 0x64, 0x3F, 0x64}, {0x80, 0x80, 0x3C, 0x64, 0x80, 0xC0, 0x05}},
         {{0x90, 0x3E, 0x64}, {0x90, 0x3F, 0x64}, {0xC0, 0x05}}},
        {"a message cut short by the next status is dropped",
         {{0x80, 0x80, 0x90, 0x3C, 0x80, 0xB0, 0x07, 0x40}},
         {{0xB0, 0x07, 0x40}}},
        {"a timestamp lower than the one before carries into the next 128 ms",
         {{0x80, 0x90, 0x90, 0x3C, 0x64, 0x85, 0x3E, 0x64, 0x3F, 0x64}},
         {{0x90, 0x3C, 0x64}, {0x90, 0x3E, 0x64}, {0x90, 0x3F, 0x64}},
         {0.016, 0.133, 0.133}},
        {"an equal timestamp stays in the same 128 ms",
         {{0x80, 0x85, 0x90, 0x3C, 0x64, 0x85, 0xB0, 0x07, 0x40}},
         {{0x90, 0x3C, 0x64}, {0xB0, 0x07, 0x40}},
         {0.005, 0.005}},
        {"a timestamp lower than the one before past the clock's end goes on past 8191 ms",
         {{0xBF, 0xFF, 0x90, 0x3C, 0x64, 0x81, 0xF8, 0x82, 0x3E, 0x64}},
         {{0x90, 0x3C, 0x64}, {0xF8}, {0x90, 0x3E, 0x64}},
         {8.191, 8.193, 8.194}},
        {"stray end of SysEx", {{0x80, 0x80, 0xF7, 0x80, 0x90, 0x3C, 0x64}}, {{0x90, 0x3C, 0x64}}},
        {"SysEx over two notifications",
         {{0x80, 0x80, 0xF0, 0x01, 0x02}, {0x80, 0x03, 0x80, 0xF7}},
         {{0xF0, 0x01, 0x02, 0x03, 0xF7}}},
        {"real-time inside a SysEx",
         {{0x80, 0x80, 0xF0, 0x01, 0x02, 0x80, 0xF8, 0x03, 0x80, 0xF7}},
         {{0xF8}, {0xF0, 0x01, 0x02, 0x03, 0xF7}}},
        {"messages keep their order around a SysEx",
         {{0x80, 0x80, 0x90, 0x3C, 0x64, 0x80, 0xF0, 0x01, 0x80, 0xF7, 0x80, 0x90, 0x3E, 0x64}},
         {{0x90, 0x3C, 0x64}, {0xF0, 0x01, 0xF7}, {0x90, 0x3E, 0x64}}},
        {"a packet without a header breaks off a waiting SysEx",
         {{0x80, 0x80, 0xF0, 0x01, 0x02}, {0x03, 0x80, 0xF7}, {0x80, 0x80, 0x90, 0x3C, 0x64}},
         {{0x90, 0x3C, 0x64}}},
        {"a packet starting with a status breaks off a waiting SysEx and is decoded",
         {{0x80, 0x80, 0xF0, 0x01, 0x02}, {0x81, 0x82, 0x90, 0x3C, 0x64, 0x3E, 0x64}},
         {{0x90, 0x3C, 0x64}, {0x90, 0x3E, 0x64}},
         {0.130, 0.130}},
        {"a SysEx started inside a SysEx replaces it",
         {{0x80, 0x80, 0xF0, 0x01, 0x02, 0x80, 0xF0, 0x05, 0x06, 0x80, 0xF7}},
         {{0xF0, 0x05, 0x06, 0xF7}}},
        {"SysEx shorter than its three-byte id", {{0x80, 0x80, 0xF0, 0x00, 0x01, 0x80, 0xF7}}, {}},
        {"SysEx without an id", {{0x80, 0x80, 0xF0, 0x80, 0xF7}}, {}},
        {"SysEx of 63 bytes", {notificationWithSysEx (63)}, {sysExWith (63)}},
        {"SysEx of 64 bytes", {notificationWithSysEx (64)}, {sysExWith (64)}},
        {"SysEx of 65 bytes", {notificationWithSysEx (65)}, {}},
        {"incomplete message at the end",
         {{0x80, 0x80, 0x90, 0x3C}, {0x80, 0x80, 0xC0, 0x02}},
         {{0xC0, 0x02}}},
    };

    for (const auto& c : cases)
    {
        Endpoint endpoint;

        for (const auto& notification : c.notifications)
            endpoint.notify (notification);

        EXPECT_EQ (endpoint.midi, c.expected) << c.name;

        for (std::size_t i = 0; i < c.times.size() && i < endpoint.times.size(); ++i)
            EXPECT_NEAR (endpoint.times[i], c.times[i], 1e-9) << c.name << ", message " << i;
    }
}

TEST (BleMidiParser, ANotificationBeyondTheRingIsCutAndLosesNoMessageBeforeTheCut)
{
    Bytes notification{0x80};

    for (int i = 0; i < 100; ++i)
        notification.insert (notification.end(), {0x80, 0x90, static_cast<std::uint8_t> (i), 0x64});

    Endpoint endpoint;
    endpoint.notify (notification);

    // 256 bytes hold the header and 63 whole messages, more than the ring of 32 decoded ones.
    ASSERT_EQ (endpoint.midi.size(), 63u);
    EXPECT_EQ (endpoint.midi.back(), (Bytes{0x90, 62, 0x64}));

    endpoint.notify ({0x80, 0x80, 0xC0, 0x05});
    EXPECT_EQ (endpoint.midi.back(), (Bytes{0xC0, 0x05}));
}

//==============================================================================
TEST (BleMidiSender, MessagesQueuedWhileAPacketIsInFlightGoTogetherAfterItsCompletion)
{
    Endpoint endpoint;
    endpoint.bridge.sendMidi (messageOf ({0x90, 0x3C, 0x64}));
    endpoint.bridge.sendMidi (messageOf ({0x90, 0x3E, 0x64}));
    endpoint.bridge.sendMidi (messageOf ({0x90, 0x40, 0x64}));
    endpoint.bridge.sendMidi (messageOf ({0xB0, 0x07, 0x40}));
    ASSERT_EQ (endpoint.transport.written(), (std::vector<Bytes>{{0x80, 0x80, 0x90, 0x3C, 0x64}}));
    EXPECT_TRUE (endpoint.transport.writes[0].withResponse);

    endpoint.bridge.onWriteDone (true);
    EXPECT_EQ (endpoint.transport.written().back(),
               (Bytes{0x80, 0x80, 0x90, 0x3E, 0x64, 0x40, 0x64, 0x80, 0xB0, 0x07, 0x40}));
}

TEST (BleMidiSender, WithoutResponseEveryMessageGoesOutAtOnce)
{
    Endpoint endpoint;
    endpoint.bridge.setWriteWithResponse (false);
    endpoint.bridge.sendMidi (messageOf ({0x90, 0x3C, 0x64}));
    endpoint.bridge.sendMidi (messageOf ({0x80, 0x3C, 0x00}));

    EXPECT_EQ (endpoint.transport.written(),
               (std::vector<Bytes>{{0x80, 0x80, 0x90, 0x3C, 0x64}, {0x80, 0x80, 0x80, 0x3C, 0x00}}));
    EXPECT_FALSE (endpoint.transport.writes[0].withResponse);
}

struct SendCase
{
    const char* name;
    std::size_t maxPdu;
    std::vector<Bytes> queued;
    std::vector<Bytes> expected;
};

// The first message goes out alone; the rest are queued behind it and written one packet per completion.
TEST (BleMidiSender, PacksQueuedMessagesIntoPackets)
{
    const std::vector<SendCase> cases{
        {"system common keeps its data bytes",
         20,
         {{0xF8}, {0xF2, 0x10, 0x20}, {0xF1, 0x12}, {0xF3, 0x04}},
         {{0x80, 0x80, 0xF8}, {0x80, 0x80, 0xF2, 0x10, 0x20, 0x80, 0xF1, 0x12, 0x80, 0xF3, 0x04}}},
        {"system common ends running status, real-time does not",
         20,
         {{0xF8}, {0x90, 0x3C, 0x64}, {0xFE}, {0x90, 0x3D, 0x64}, {0xF6}, {0x90, 0x3E, 0x64}},
         {{0x80, 0x80, 0xF8},
          {0x80, 0x80, 0x90, 0x3C, 0x64, 0x80, 0xFE, 0x3D, 0x64, 0x80, 0xF6, 0x80, 0x90, 0x3E, 0x64}}},
        {"program changes in running status",
         20,
         {{0xF8}, {0xC0, 0x05}, {0xC0, 0x06}, {0xC0, 0x07}},
         {{0x80, 0x80, 0xF8}, {0x80, 0x80, 0xC0, 0x05, 0x06, 0x07}}},
        {"maxPdu 20 fills each packet up to 20 bytes",
         20,
         {{0xF8}, {0x90, 1, 1}, {0xB0, 1, 1}, {0x90, 2, 2}, {0xB0, 2, 2}, {0x90, 3, 3}, {0xB0, 3, 3}},
         {{0x80, 0x80, 0xF8},
          {0x80, 0x80, 0x90, 1, 1, 0x80, 0xB0, 1, 1, 0x80, 0x90, 2, 2, 0x80, 0xB0, 2, 2},
          {0x80, 0x80, 0x90, 3, 3, 0x80, 0xB0, 3, 3}}},
        {"maxPdu above the packet ring is held to it",
         512,
         {{0xF8}, {0x90, 1, 1}},
         {{0x80, 0x80, 0xF8}, {0x80, 0x80, 0x90, 1, 1}}},
    };

    for (const auto& c : cases)
    {
        Endpoint endpoint (c.maxPdu);

        for (const auto& message : c.queued)
            EXPECT_TRUE (endpoint.bridge.sendMidi (messageOf (message))) << c.name;

        while (endpoint.transport.writes.size() < c.expected.size() + 1)
        {
            const auto before = endpoint.transport.writes.size();
            endpoint.bridge.onWriteDone (true);

            if (endpoint.transport.writes.size() == before)
                break;
        }

        EXPECT_EQ (endpoint.transport.written(), c.expected) << c.name;
    }
}

TEST (BleMidiSender, ProgramChangesInRunningStatusSurviveTheRoundTrip)
{
    Endpoint batched, receiver;
    batched.bridge.sendMidi (messageOf ({0xF8}));

    for (const auto& message : std::vector<Bytes>{{0xC0, 0x05}, {0xC0, 0x06}, {0xC0, 0x07}, {0xD0, 0x11}})
        batched.bridge.sendMidi (messageOf (message));

    batched.bridge.onWriteDone (true);

    for (const auto& packet : batched.transport.written())
        receiver.notify (packet);

    EXPECT_EQ (receiver.midi,
               (std::vector<Bytes>{{0xF8}, {0xC0, 0x05}, {0xC0, 0x06}, {0xC0, 0x07}, {0xD0, 0x11}}));
}

TEST (BleMidiSender, ARequestTravelsAsSysExOverPacketsOfTheMaximumPdu)
{
    Endpoint endpoint (8);
    ASSERT_TRUE (endpoint.bridge.requestDeviceInfo());
    endpoint.bridge.onWriteDone (true);
    endpoint.bridge.onWriteDone (true);

    EXPECT_EQ (endpoint.transport.written(),
               (std::vector<Bytes>{{0x80, 0x80, 0xF0, 0x00, 0x2F, 0x7E, 0x00, 0x40},
                                   {0x80, 0x60, 0x00, 0x00, 0x80, 0xF7}}));
}

TEST (BleMidiSender, AFailedWriteIsTriedOnceMoreThenDropped)
{
    Endpoint endpoint;
    endpoint.bridge.sendMidi (messageOf ({0x90, 0x3C, 0x64}));
    endpoint.bridge.sendMidi (messageOf ({0xB0, 0x07, 0x40}));

    endpoint.bridge.onWriteDone (false);
    endpoint.bridge.onWriteDone (false);

    EXPECT_EQ (endpoint.transport.written(), (std::vector<Bytes>{{0x80, 0x80, 0x90, 0x3C, 0x64},
                                                                 {0x80, 0x80, 0x90, 0x3C, 0x64},
                                                                 {0x80, 0x80, 0xB0, 0x07, 0x40}}));
}

// The controller's end of the link, decoding what reaches it with its own code.
class SimulatedReceiver
{
public:
    void take (const Bytes& packet) { midi.handleWrite ({sim::SimBleMidi::midiCharacteristic, packet}); }

    ble::ManualClock clock;
    ble::ManualExecutor executor{clock};
    sim::SimPeer peer{executor, 0x0a0b0c0d0e0f, "Yuvo"};
    sim::SimBleMidi midi{peer};
};

// A SysEx over three packets, the writes of one of them refused: refused once, the packet is written
// again; refused twice, it is lost, and the controller neither takes a shortened SysEx as whole nor
// holds an unfinished one that would swallow the next.
TEST (BleMidiSender, ASysExThatLosesAPacketNeverArrivesAsWhole)
{
    struct Case
    {
        std::size_t refusedPacket;
        int refusals;
        bool arrives;
    };

    const Case cases[] = {{0, 1, true},  {1, 1, true},  {2, 1, true},
                          {0, 2, false}, {1, 2, false}, {2, 2, false}};
    // At a PDU of 11: header, timestamp, F0, id and 7 bytes; header and 10 bytes; header, 2 bytes,
    // timestamp and F7.
    const auto sysEx = sysExWith (20);
    const Bytes next{0xF0, 0x02, 0x05, 0xF7};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "packet " << c.refusedPacket << ", refusals " << c.refusals);
        Endpoint endpoint (11);
        SimulatedReceiver controller;
        std::size_t packet = 0, handled = 0;
        int refused = 0;

        const auto deliver = [&]
        {
            while (handled < endpoint.transport.writes.size())
            {
                const auto bytes = endpoint.transport.writes[handled++].bytes;

                if (packet == c.refusedPacket && refused < c.refusals)
                {
                    if (++refused == 2)
                        ++packet;

                    endpoint.bridge.onWriteDone (false);
                    continue;
                }

                controller.take (bytes);
                ++packet;
                endpoint.bridge.onWriteDone (true);
            }
        };

        ASSERT_TRUE (endpoint.bridge.sendMidi (messageOf (sysEx)));
        deliver();
        EXPECT_FALSE (controller.midi.holdsUnfinishedSysEx());

        ASSERT_TRUE (endpoint.bridge.sendMidi (messageOf (next)));
        deliver();
        const auto expected = c.arrives ? std::vector<Bytes>{sysEx, next} : std::vector<Bytes>{next};
        EXPECT_EQ (controller.midi.getReceivedMidi(), expected);
    }
}

TEST (BleMidiSender, RefusesWhatItCannotSendAndSaysSo)
{
    Endpoint endpoint;

    // The queue takes its capacity of short messages behind the one in flight.
    EXPECT_TRUE (endpoint.bridge.sendMidi (messageOf ({0xF8})));

    for (std::size_t i = 0; i < BleMidiSendBuffers::pendingCapacity; ++i)
        ASSERT_TRUE (endpoint.bridge.sendMidi (messageOf ({0xF8})));

    EXPECT_FALSE (endpoint.bridge.sendMidi (messageOf ({0xF8})));

    // What the receiving side assembles: 64 bytes between F0 and F7, the id included.
    EXPECT_FALSE (endpoint.bridge.sendMidi (messageOf (sysExWith (65))));
    EXPECT_TRUE (endpoint.bridge.sendMidi (messageOf (sysExWith (64))));

    // A SysEx still waiting is never replaced.
    EXPECT_FALSE (endpoint.bridge.requestDeviceInfo());
    EXPECT_FALSE (endpoint.bridge.sendMidi (messageOf ({0xF0, 0x00, 0x01, 0xF7})));
}

// The largest SysEx that may be sent arrives whole at a reader.
TEST (BleMidiSender, TheLargestSysExItSendsIsOneTheReaderTakes)
{
    Endpoint sender (20), receiver;
    sender.bridge.setWriteWithResponse (false);
    ASSERT_TRUE (sender.bridge.sendMidi (messageOf (sysExWith (64))));

    for (const auto& packet : sender.transport.written())
        receiver.notify (packet);

    EXPECT_EQ (receiver.midi, (std::vector<Bytes>{sysExWith (64)}));
}

// Whatever their kind, messages leave in the order they were queued.
TEST (BleMidiSender, ASysExTakesItsPlaceInTheQueue)
{
    Endpoint endpoint;
    endpoint.bridge.sendMidi (messageOf ({0x90, 0x3C, 0x64}));
    endpoint.bridge.sendMidi (messageOf ({0x90, 0x3E, 0x64}));
    endpoint.bridge.sendMidi (messageOf ({0xF0, 0x05, 0x01, 0xF7}));
    endpoint.bridge.sendMidi (messageOf ({0xB0, 0x07, 0x40}));
    endpoint.bridge.onWriteDone (true);

    EXPECT_EQ (endpoint.transport.written(),
               (std::vector<Bytes>{{0x80, 0x80, 0x90, 0x3C, 0x64},
                                   {0x80, 0x80, 0x90, 0x3E, 0x64, 0x80, 0xF0, 0x05, 0x01, 0x80, 0xF7, 0x80,
                                    0xB0, 0x07, 0x40}}));
}

// Header and timestamp bytes carry the time stamp's milliseconds exactly: bits 12..7 and 6..0.
TEST (BleMidiSender, TimeStampsAreWrittenToTheMillisecond)
{
    struct Case
    {
        double seconds;
        Bytes packet;
    };

    const Case cases[] = {
        {0.0, {0x80, 0x80, 0x90, 0x3C, 0x64}},   {0.130, {0x81, 0x82, 0x90, 0x3C, 0x64}},
        {4.095, {0x9F, 0xFF, 0x90, 0x3C, 0x64}}, {8.191, {0xBF, 0xFF, 0x90, 0x3C, 0x64}},
        {8.192, {0x80, 0x80, 0x90, 0x3C, 0x64}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.seconds);
        Endpoint endpoint;
        endpoint.bridge.setWriteWithResponse (false);
        endpoint.bridge.sendMidi (messageOf ({0x90, 0x3C, 0x64}).withTimeStamp (c.seconds));
        endpoint.bridge.sendMidi (messageOf ({0xF0, 0x05, 0xF7}).withTimeStamp (c.seconds));

        auto sysEx = c.packet;
        sysEx.resize (2);
        sysEx.insert (sysEx.end(), {0xF0, 0x05, c.packet[1], 0xF7});
        EXPECT_EQ (endpoint.transport.written(), (std::vector<Bytes>{c.packet, sysEx}));
    }
}

TEST (BleMidiSender, AWaitingSysExGoesOutWholeBeforeTheNextIsTaken)
{
    Endpoint endpoint (8);
    endpoint.bridge.setWriteWithResponse (false);
    ASSERT_TRUE (endpoint.bridge.sendMidi (messageOf ({0xF0, 0x05, 0x01, 0x02, 0xF7})));
    ASSERT_TRUE (endpoint.bridge.sendMidi (messageOf ({0xF0, 0x06, 0x03, 0xF7})));

    Endpoint receiver;

    for (const auto& packet : endpoint.transport.written())
        receiver.notify (packet);

    EXPECT_EQ (receiver.midi, (std::vector<Bytes>{{0xF0, 0x05, 0x01, 0x02, 0xF7}, {0xF0, 0x06, 0x03, 0xF7}}));
}

//==============================================================================
namespace
{
    // A message with its time stamp in whole milliseconds.
    struct Timed
    {
        Bytes bytes;
        std::uint32_t ms = 0;
    };

    bool isRealTime (const Timed& message)
    {
        return message.bytes[0] >= 0xF8;
    }

    bool isSysEx (const Timed& message)
    {
        return message.bytes[0] == 0xF0;
    }

    std::vector<Timed> without (const std::vector<Timed>& messages, bool (*leftOut) (const Timed&))
    {
        std::vector<Timed> kept;
        std::copy_if (messages.begin(), messages.end(), std::back_inserter (kept),
                      [leftOut] (const Timed& m) { return !leftOut (m); });
        return kept;
    }

    // Sends the batch through an endpoint with writes with response (the first message goes out alone,
    // the rest wait behind it), completes every write and hands each packet to a reader; returns what the
    // reader got, times in milliseconds.
    std::vector<Timed> roundTrip (std::size_t maxPdu, const std::vector<Timed>& batch)
    {
        Endpoint sender (maxPdu), reader;

        for (const auto& message : batch)
            EXPECT_TRUE (
                sender.bridge.sendMidi (messageOf (message.bytes).withTimeStamp (message.ms / 1000.0)));

        for (std::size_t i = 0; i < sender.transport.writes.size(); ++i)
        {
            const auto packet = sender.transport.writes[i].bytes;
            EXPECT_LE (packet.size(), maxPdu);
            reader.notify (packet);
            sender.bridge.onWriteDone (true);
        }

        std::vector<Timed> read;

        for (std::size_t i = 0; i < reader.midi.size(); ++i)
            read.push_back (
                {reader.midi[i], static_cast<std::uint32_t> (std::lround (reader.times[i] * 1000.0))});

        return read;
    }

    // Every message arrives once, in the order it was queued, at its own time (a reader knows the time
    // modulo the 13-bit clock); only a real-time message may go inside a SysEx and so arrive before it.
    void expectReadBack (const std::vector<Timed>& batch, const std::vector<Timed>& read)
    {
        const auto bytesOf = [] (const std::vector<Timed>& messages)
        {
            std::vector<Bytes> all;
            for (const auto& m : messages)
                all.push_back (m.bytes);
            return all;
        };
        const auto timesOf = [] (const std::vector<Timed>& messages)
        {
            std::vector<std::uint32_t> all;
            for (const auto& m : messages)
                all.push_back (m.ms % 8192);
            return all;
        };

        ASSERT_EQ (read.size(), batch.size());
        EXPECT_EQ (bytesOf (without (read, isSysEx)), bytesOf (without (batch, isSysEx)));
        EXPECT_EQ (bytesOf (without (read, isRealTime)), bytesOf (without (batch, isRealTime)));
        EXPECT_EQ (timesOf (without (read, isSysEx)), timesOf (without (batch, isSysEx)));
        EXPECT_EQ (timesOf (without (read, isRealTime)), timesOf (without (batch, isRealTime)));
    }

    // A batch as a sequencer sends it: times never going back, gaps from none to seconds, runs of one
    // status, the other channel and system messages, and at most one SysEx.
    std::vector<Timed> randomBatch (juce::Random& random)
    {
        std::vector<Timed> batch;
        auto ms = static_cast<std::uint32_t> (random.nextInt (20000));
        auto sysExLeft = 1;
        const auto data = [&random] { return static_cast<std::uint8_t> (random.nextInt (128)); };

        for (int i = 0, count = 1 + random.nextInt (40); i < count; ++i)
        {
            const auto gap = random.nextInt (20);
            ms += gap < 8    ? 0
                  : gap < 14 ? 1 + random.nextInt (15)
                  : gap < 17 ? 16 + random.nextInt (112)
                             : 128 + random.nextInt (3000);
            const auto channel = static_cast<std::uint8_t> (random.nextInt (2));
            Bytes bytes;

            switch (random.nextInt (10))
            {
                case 0:
                case 1:
                case 2:
                    bytes = {static_cast<std::uint8_t> (0x90 | channel), data(), data()};
                    break;
                case 3:
                    bytes = {static_cast<std::uint8_t> (0xB0 | channel), data(), data()};
                    break;
                case 4:
                    bytes = {static_cast<std::uint8_t> (0xE0 | channel), data(), data()};
                    break;
                case 5:
                    bytes = {static_cast<std::uint8_t> ((random.nextBool() ? 0xC0 : 0xD0) | channel), data()};
                    break;
                case 6:
                {
                    const std::uint8_t realTime[] = {0xF8, 0xFA, 0xFC, 0xFE};
                    bytes = {realTime[random.nextInt (4)]};
                    break;
                }
                case 7:
                {
                    const Bytes common[] = {{0xF1, data()}, {0xF2, data(), data()}, {0xF3, data()}, {0xF6}};
                    bytes = common[random.nextInt (4)];
                    break;
                }
                default:
                    if (sysExLeft-- > 0)
                    {
                        const auto threeByteId = random.nextBool();
                        bytes = threeByteId
                                    ? Bytes{0xF0, 0x00, data(), data()}
                                    : Bytes{0xF0, static_cast<std::uint8_t> (1 + random.nextInt (0x7D))};
                        const auto size = bytes.size() - 1 +
                                          static_cast<std::size_t> (random.nextInt (
                                              static_cast<int> (BleMidi::maxSysExSize + 2 - bytes.size())));
                        while (bytes.size() < size + 1)
                            bytes.push_back (data());
                        bytes.push_back (0xF7);
                    }
                    else
                    {
                        bytes = {static_cast<std::uint8_t> (0x80 | channel), data(), data()};
                    }
            }

            batch.push_back ({bytes, ms});
        }

        return batch;
    }
} // namespace

TEST (BleMidiSender, EveryBatchReadsBackInOrderAndAtItsTimes)
{
    struct Case
    {
        const char* name;
        std::size_t maxPdu;
        std::vector<Timed> batch;
    };

    std::vector<Timed> burst{{{0xF8}, 0}};
    for (int i = 0; i < 300; ++i)
        burst.push_back (
            {{0xB0, static_cast<std::uint8_t> (i % 120), static_cast<std::uint8_t> (i % 128)}, 0});

    const std::vector<Case> cases{
        {"a pitch-bend queued after a SysEx that does not fit the open packet",
         8,
         {{{0xF8}, 0}, {{0xC0, 0x05}, 0}, {{0xF0, 0x00, 0x01, 0x02, 0xF7}, 0}, {{0xE0, 0x00, 0x40}, 0}}},
        {"a running-status note queued after a SysEx that does not fit the open packet",
         8,
         {{{0xF8}, 0},
          {{0x90, 0x3C, 0x64}, 0},
          {{0xF0, 0x00, 0x01, 0x02, 0xF7}, 0},
          {{0x90, 0x3E, 0x64}, 0}}},
        {"a program change 200 ms after a lone clock tick",
         20,
         {{{0xF8}, 0}, {{0xF8}, 1000}, {{0xC0, 0x05}, 1200}}},
        {"a note 128 ms after a lone program change",
         20,
         {{{0xF8}, 0}, {{0xC0, 0x05}, 300}, {{0x90, 0x3C, 0x64}, 428}}},
        {"a SysEx 200 ms after a lone note",
         20,
         {{{0xF8}, 0}, {{0x90, 0x3C, 0x64}, 1000}, {{0xF0, 0x05, 0x01, 0xF7}, 1200}}},
        {"a note after a SysEx with a later clock tick inside it",
         20,
         {{{0xF8}, 0}, {{0xF0, 0x05, 0x01, 0x02, 0xF7}, 0}, {{0xF8}, 5}, {{0x90, 0x3C, 0x64}, 6}}},
        {"messages queued while a SysEx goes on over packets, a clock tick between two notes",
         20,
         {{sysExWith (64), 0}, {{0x90, 0x3C, 0x64}, 10}, {{0xF8}, 12}, {{0x90, 0x3E, 0x64}, 10}}},
        {"a burst of 300 controller changes behind a packet in flight", 20, burst},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        expectReadBack (c.batch, roundTrip (c.maxPdu, c.batch));
    }

    juce::Random random (47);

    for (std::size_t maxPdu = BleMidiSendBuffers::smallestPdu; maxPdu <= 244; ++maxPdu)
        for (int round = 0; round < 8; ++round)
        {
            const auto batch = randomBatch (random);
            SCOPED_TRACE (testing::Message() << "packet size " << maxPdu << ", batch " << round);
            expectReadBack (batch, roundTrip (maxPdu, batch));

            if (HasFailure())
                return;
        }
}

//==============================================================================
TEST (BluetoothMidiBridge, APacketInTheMakersSysExGoesUnpackedToThePacketCallbackAndEveryMessageToMidi)
{
    Endpoint endpoint;
    endpoint.notify ({0x80, 0x80, 0xF0, 0x00, 0x2F, 0x7E, 0x00, 0x40, 0x60, 0x00, 0x00, 0x80, 0xF7});
    endpoint.notify ({0x80, 0x80, 0xF0, 0x00, 0x2F, 0x7D, 0x00, 0x40, 0x80, 0xF7});
    endpoint.notify ({0x80, 0x80, 0x90, 0x3C, 0x64});

    EXPECT_EQ (endpoint.packets, (std::vector<Bytes>{{0x01, 0x03, 0x00, 0x00}}));
    EXPECT_EQ (endpoint.midi,
               (std::vector<Bytes>{{0xF0, 0x00, 0x2F, 0x7E, 0x00, 0x40, 0x60, 0x00, 0x00, 0xF7},
                                   {0xF0, 0x00, 0x2F, 0x7D, 0x00, 0x40, 0xF7},
                                   {0x90, 0x3C, 0x64}}));
}
} // namespace

namespace
{
// Any bytes from the radio: nothing overflows, and every decoded message can be sent back.
TEST (BleMidiParser, SurvivesArbitraryNotifications)
{
    juce::Random random (20);
    Endpoint endpoint (8);
    endpoint.bridge.setWriteWithResponse (false);

    for (int round = 0; round < 2000; ++round)
    {
        Bytes notification (static_cast<std::size_t> (random.nextInt (300)));

        for (auto& byte : notification)
            byte = static_cast<std::uint8_t> (random.nextInt (8) == 0 ? 0xF0 + random.nextInt (16)
                                                                      : random.nextInt (256));

        endpoint.notify (notification);

        for (const auto& message : endpoint.midi)
            endpoint.bridge.sendMidi (messageOf (message));

        endpoint.midi.clear();
    }

    for (const auto& packet : endpoint.transport.written())
        EXPECT_LE (packet.size(), 8u);
}
} // namespace
