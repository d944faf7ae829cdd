#pragma once

#include "core/Log.h"
#include "fsm/Machine.h"
#include "link/BleMidiMessage.h"
#include "link/FixedQueue.h"

#include <algorithm>
#include <array>

// What the sender reads and fills: the queued short messages, the one SysEx to send and the packet
// being built.
struct BleMidiSendBuffers
{
    static constexpr std::size_t txCapacity = 256;
    // Small enough for any link, large enough for a header, a timestamp, F0 and a three-byte id.
    static constexpr std::size_t smallestPdu = 8;
    // A sequencer's burst of controller changes, queued behind a packet in flight, is a few hundred.
    static constexpr std::size_t pendingCapacity = 512;

    // A short message with its place in the order of queueing, which the SysEx shares.
    struct Queued : BleMidiMessage
    {
        std::uint64_t order = 0;
    };

    struct SysEx
    {
        std::array<std::uint8_t, BleMidi::maxSysExSize> data{};
        std::size_t size = 0;
        std::size_t next = 0;
        std::uint32_t timeMs = 0;
        std::uint64_t order = 0;
        std::array<std::uint8_t, 3> id{};
        std::size_t idSize = 0;
        bool present = false;

        std::size_t left() const noexcept { return size - next; }
    };

    FixedQueue<Queued, pendingCapacity> pending;
    SysEx sysEx;
    FixedQueue<std::uint8_t, txCapacity> tx;
    std::size_t pdu = smallestPdu;
    BleMidiMessage current;
    std::uint32_t referenceMs = 0;
    // The time a reader's clock holds after the bytes of the packet so far.
    std::uint32_t clockMs = 0;
    std::uint64_t nextOrder = 0;
    // The packet in tx goes on with a SysEx begun in an earlier packet.
    bool continuesSysEx = false;
};

namespace BleMidiSending
{
using Buffers = BleMidiSendBuffers;

inline std::size_t room (const Buffers& b) noexcept
{
    return b.pdu > b.tx.size() ? b.pdu - b.tx.size() : 0;
}
inline bool packetFull (const Buffers& b) noexcept
{
    return b.tx.size() % b.pdu == 0;
}
inline bool hasFront (const Buffers& b) noexcept
{
    return !b.pending.empty();
}

// The SysEx goes before the front message: it is earlier, or as early and queued first.
inline bool sysExFirst (const Buffers& b) noexcept
{
    if (!b.sysEx.present)
        return false;

    if (!hasFront (b))
        return true;

    const auto& front = b.pending.front();
    return b.sysEx.timeMs < front.timeMs || (b.sysEx.timeMs == front.timeMs && b.sysEx.order < front.order);
}

// The time of what goes next: the SysEx when it goes first, else the front message.
inline std::uint32_t nextTimeMs (const Buffers& b) noexcept
{
    return sysExFirst (b) ? b.sysEx.timeMs : b.pending.front().timeMs;
}

// A reader adds a timestamp's low 7 bits to its clock as a step of less than 128 ms: a time reads
// back exactly only when it is no earlier than the clock and less than 128 ms after it.
inline bool readsBack (const Buffers& b, std::uint32_t ms) noexcept
{
    return ms >= b.clockMs && ms - b.clockMs < 128u;
}

// Timestamp, status and data bytes of a message.
inline std::size_t wholeSize (const BleMidiMessage& message) noexcept
{
    return 2 + BleMidi::dataBytesOf (message.status);
}

inline void put (Buffers& b, std::uint8_t byte) noexcept
{
    b.tx.push (byte);
}

inline void putTimestamp (Buffers& b, std::uint32_t ms) noexcept
{
    put (b, BleMidi::timestampByte (ms));
    b.clockMs = ms;
}

inline void putHeader (Buffers& b, std::uint32_t ms) noexcept
{
    put (b, BleMidi::headerByte (ms));
    b.clockMs = ms & ~0x7Fu;
}

inline void putData (Buffers& b, const BleMidiMessage& message) noexcept
{
    const auto count = BleMidi::dataBytesOf (message.status);

    if (count > 0)
        put (b, message.data1);

    if (count > 1)
        put (b, message.data2);
}
} // namespace BleMidiSending

namespace fsm
{
// Packs queued short messages and the pending SysEx into BLE-MIDI packets. At rest in at_rest, or in
// sysex_split while a SysEx goes on in the next packet.
struct ble_midi_sender
{
    struct at_rest
    {
    };
    struct starting_packet
    {
    };
    struct filling_packet
    {
    };
    struct filling_sysex
    {
    };
    struct sysex_split
    {
    };

    struct step
    {
        std::uint32_t nowMs = 0;
    };
    // The packet in tx could not be written and is gone.
    struct packet_lost
    {
    };

    auto table() const
    {
        using namespace BleMidiSending;

        const auto somethingToSend =
            guard ([] (const Buffers& b) { return hasFront (b) || b.sysEx.present; });
        const auto frontLater =
            guard ([] (const Buffers& b, const step& e)
                   { return hasFront (b) && !sysExFirst (b) && b.pending.front().timeMs > e.nowMs; });
        const auto packetDone =
            guard ([] (const Buffers& b) { return (!hasFront (b) && !b.sysEx.present) || packetFull (b); });
        const auto sysExStarts =
            guard ([] (const Buffers& b) { return sysExFirst (b) && room (b) >= 2 + b.sysEx.idSize; });
        // Nothing overtakes a SysEx that waits for the next packet.
        const auto sysExWaits = guard ([] (const Buffers& b) { return sysExFirst (b); });
        // What goes next would read back at another time, or comes more than 15 ms after the packet's
        // time (or before it): it opens the next packet.
        const auto nextElsewhere = guard (
            [] (const Buffers& b)
            {
                if (!hasFront (b) && !b.sysEx.present)
                    return false;

                const auto ms = nextTimeMs (b);
                return !readsBack (b, ms) || ms - b.referenceMs > 15u;
            });
        const auto systemFits = guard (
            [] (const Buffers& b) {
                return hasFront (b) && b.pending.front().status >= 0xF0 &&
                       room (b) >= wholeSize (b.pending.front());
            });
        const auto sameStatusAndTime = guard (
            [] (const Buffers& b)
            {
                if (!hasFront (b))
                    return false;

                const auto& front = b.pending.front();
                return front.status == b.current.status && front.timeMs == b.current.timeMs &&
                       room (b) >= BleMidi::dataBytesOf (front.status);
            });
        const auto sameStatus = guard (
            [] (const Buffers& b)
            {
                return hasFront (b) && b.pending.front().status == b.current.status &&
                       room (b) >= 1 + BleMidi::dataBytesOf (b.pending.front().status);
            });
        const auto frontDoesNotFit = guard (
            [] (const Buffers& b) { return !hasFront (b) || room (b) < wholeSize (b.pending.front()); });
        // A real-time message may go inside the SysEx when it is due and reads back at its time.
        const auto realTimeFits = guard (
            [] (const Buffers& b, const step& e)
            {
                if (!hasFront (b))
                    return false;

                const auto& front = b.pending.front();
                return BleMidi::isRealTime (front.status) && room (b) >= 2 && front.timeMs <= e.nowMs &&
                       readsBack (b, front.timeMs);
            });
        const auto sysExDone = guard ([] (const Buffers& b) { return room (b) >= 2 && b.sysEx.left() == 0; });
        const auto lastByteCrowded =
            guard ([] (const Buffers& b) { return b.sysEx.left() == 1 && room (b) < 3; });
        const auto sysExBytesLeft = guard ([] (const Buffers& b) { return b.sysEx.left() > 0; });
        const auto full = guard ([] (const Buffers& b) { return packetFull (b); });

        const auto forgetCurrent = [] (Buffers& b) { b.current = {}; };
        const auto sortPending = [] (Buffers& b)
        {
            b.pending.stableSort ([] (const Buffers::Queued& l, const Buffers::Queued& r)
                                  { return l.timeMs < r.timeMs; });
        };
        const auto openPacket = [] (Buffers& b)
        {
            b.referenceMs = nextTimeMs (b);
            b.continuesSysEx = false;
            putHeader (b, b.referenceMs);
        };
        const auto putSysExStart = [] (Buffers& b)
        {
            putTimestamp (b, b.sysEx.timeMs);
            put (b, 0xF0);

            for (std::size_t i = 0; i < b.sysEx.idSize; ++i)
                put (b, b.sysEx.id[i]);

            b.current = {};
        };
        // System common messages keep their data bytes; the channel message after one carries its
        // status again, for receivers that end the running status there.
        const auto putSystem = [] (Buffers& b)
        {
            const auto front = b.pending.front();
            putTimestamp (b, front.timeMs);
            put (b, front.status);
            putData (b, front);
            b.pending.pop();

            if (!BleMidi::isRealTime (front.status))
                b.current = {};
        };
        const auto putDataOnly = [] (Buffers& b)
        {
            b.current = b.pending.front();
            putData (b, b.current);
            b.pending.pop();
        };
        const auto putRunning = [] (Buffers& b)
        {
            b.current = b.pending.front();
            putTimestamp (b, b.current.timeMs);
            putData (b, b.current);
            b.pending.pop();
        };
        const auto putWhole = [] (Buffers& b)
        {
            b.current = b.pending.front();
            putTimestamp (b, b.current.timeMs);
            put (b, b.current.status);
            putData (b, b.current);
            b.pending.pop();
        };
        // A real-time message inside may have moved the clock past the SysEx's time: the end keeps to it.
        const auto putSysExEnd = [] (Buffers& b)
        {
            putTimestamp (b, std::max (b.clockMs, b.sysEx.timeMs));
            put (b, 0xF7);
            b.sysEx = {};
            b.current = {};
        };
        const auto putSysExByte = [] (Buffers& b) { put (b, b.sysEx.data[b.sysEx.next++]); };
        const auto putContinuationHeader = [] (Buffers& b)
        {
            b.continuesSysEx = true;
            putHeader (b, b.sysEx.timeMs);
        };

        // The rest of a SysEx that lost a packet would reach the reader as a shortened SysEx it takes
        // as whole.
        const auto lostInsideSysEx = guard ([] (const Buffers& b) { return b.continuesSysEx; });
        const auto abandonSysEx = [] (Buffers& b)
        {
            logMessage ("BLE-MIDI: a SysEx lost a packet and was not sent on");
            b.sysEx = {};
        };
        // A lone status byte ends the SysEx the reader holds, which drops it; a channel status without
        // its data bytes delivers nothing either.
        const auto putSysExBreak = [] (Buffers& b)
        {
            logMessage ("BLE-MIDI: the SysEx the controller holds was broken off so that it drops it");
            b.tx.clear();
            b.continuesSysEx = false;
            putHeader (b, b.clockMs);
            putTimestamp (b, b.clockMs);
            put (b, BleMidi::sysExBreak);
        };

        return make_table (
            entry<at_rest> (forgetCurrent),
            transition<at_rest, step, starting_packet> (somethingToSend, sortPending),

            transition<starting_packet, step, at_rest> (frontLater),
            transition<starting_packet, step, filling_packet> (openPacket),

            transition<filling_packet, step, at_rest> (frontLater),
            transition<filling_packet, step, at_rest> (packetDone),
            transition<filling_packet, step, at_rest> (nextElsewhere),
            transition<filling_packet, step, filling_sysex> (sysExStarts, putSysExStart),
            transition<filling_packet, step, at_rest> (sysExWaits),
            internal<filling_packet, step> (systemFits, putSystem),
            internal<filling_packet, step> (sameStatusAndTime, putDataOnly),
            internal<filling_packet, step> (sameStatus, putRunning),
            transition<filling_packet, step, at_rest> (frontDoesNotFit),
            internal<filling_packet, step> (putWhole),

            transition<filling_sysex, step, sysex_split> (full),
            internal<filling_sysex, step> (realTimeFits, putSystem),
            transition<filling_sysex, step, filling_packet> (sysExDone, putSysExEnd),
            transition<filling_sysex, step, sysex_split> (lastByteCrowded),
            internal<filling_sysex, step> (sysExBytesLeft, putSysExByte),
            transition<filling_sysex, step, sysex_split>(),

            transition<sysex_split, step, filling_sysex> (putContinuationHeader),

            transition<sysex_split, packet_lost, at_rest> (lostInsideSysEx, abandonSysEx, putSysExBreak),
            transition<sysex_split, packet_lost, at_rest> (abandonSysEx),
            internal<at_rest, packet_lost> (lostInsideSysEx, putSysExBreak));
    }
};
} // namespace fsm
