#pragma once

#include "core/Log.h"
#include "fsm/Machine.h"
#include "link/BleMidiMessage.h"
#include "link/FixedQueue.h"

#include <gsl/span>
#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <functional>

// Receives each complete SysEx of the BLE-MIDI stream: the bytes after F0 (manufacturer id first),
// without F7, valid during the call.
class ISysExHandler
{
public:
    virtual ~ISysExHandler() = default;
    virtual void handleSysEx (gsl::span<const std::uint8_t> assembly, std::uint32_t timeMs) = 0;
};

// What the parser reads and fills: the received bytes, the decoded short messages, the SysEx being
// assembled, the message being read and the packet's running status and clock.
struct BleMidiReceiveBuffers
{
    FixedQueue<std::uint8_t, 256> rx;
    FixedQueue<BleMidiMessage, 32> parsed;
    std::array<std::uint8_t, BleMidi::maxSysExSize> sysEx{};
    std::size_t sysExSize = 0;
    std::uint32_t sysExTimeMs = 0;
    std::uint8_t runningStatus = 0;
    // The message whose data bytes are being read; status 0 when none is.
    BleMidiMessage partial;
    std::size_t partialData = 0;
    // The time of the packet's last timestamp, counted on past the 13-bit clock's wrap.
    std::uint32_t timeMs = 0;
};

namespace BleMidiParsing
{
using Buffers = BleMidiReceiveBuffers;

inline bool isData (std::uint8_t byte) noexcept
{
    return byte < 0x80;
}

inline bool timestampThen (const Buffers& b, bool (*second) (std::uint8_t)) noexcept
{
    return b.rx.size() >= 2 && !isData (b.rx[0]) && second (b.rx[1]);
}

// A timestamp carries the clock's low 7 bits; one lower than the packet's last means they wrapped.
inline void takeTimestamp (Buffers& b) noexcept
{
    auto time = (b.timeMs & ~0x7Fu) | (b.rx.front() & 0x7Fu);

    if (time < b.timeMs)
        time += 0x80u;

    b.timeMs = time;
    b.rx.pop();
}

inline void deliver (Buffers& b, const BleMidiMessage& message) noexcept
{
    b.parsed.push (message);

    if (message.status < 0xF0)
        b.runningStatus = message.status;
}

inline void open (Buffers& b, std::uint8_t status) noexcept
{
    b.partial = {status, 0, 0, b.timeMs};
    b.partialData = 0;

    if (BleMidi::dataBytesOf (status) == 0)
    {
        deliver (b, b.partial);
        b.partial = {};
    }
}

inline void addData (Buffers& b, std::uint8_t byte) noexcept
{
    (b.partialData == 0 ? b.partial.data1 : b.partial.data2) = byte;

    if (++b.partialData == BleMidi::dataBytesOf (b.partial.status))
    {
        deliver (b, b.partial);
        b.partial = {};
    }
}
} // namespace BleMidiParsing

namespace fsm
{
// Turns the bytes of BLE-MIDI notifications into short messages and SysEx assemblies. At rest between
// packets in waiting_header, or in sysex_pending while a SysEx goes on in the next notification.
// Real-time bytes may stand anywhere, also inside another message; undefined status bytes are
// ignored; only a channel message sets the running status and only a header or a SysEx clears it.
struct ble_midi_parser
{
    struct waiting_header
    {
    };
    struct in_packet
    {
    };
    struct in_sysex
    {
    };
    struct sysex_pending
    {
    };
    struct skipping
    {
    };

    struct process
    {
    };

    auto table() const
    {
        using namespace BleMidiParsing;

        const auto empty = guard ([] (const Buffers& b) { return b.rx.empty(); });
        const auto headerFirst = guard ([] (const Buffers& b) { return !b.rx.empty() && !isData (b.rx[0]); });
        const auto dataFirst = guard ([] (const Buffers& b) { return !b.rx.empty() && isData (b.rx[0]); });
        const auto sysExStarts = guard (
            [] (const Buffers& b) { return timestampThen (b, [] (std::uint8_t s) { return s == 0xF0; }); });
        const auto sysExEnds = guard (
            [] (const Buffers& b) { return timestampThen (b, [] (std::uint8_t s) { return s == 0xF7; }); });
        const auto statusNext = guard (
            [] (const Buffers& b) { return timestampThen (b, [] (std::uint8_t s) { return !isData (s); }); });
        const auto runningNext = guard ([] (const Buffers& b) { return timestampThen (b, isData); });
        // Real-time and undefined bytes pass through a SysEx; any other status ends it.
        const auto passesSysEx = guard (
            [] (const Buffers& b)
            {
                return timestampThen (b, [] (std::uint8_t s)
                                      { return BleMidi::isRealTime (s) || BleMidi::isUndefined (s); });
            });
        const auto assemblyFull =
            guard ([] (const Buffers& b) { return b.sysExSize == BleMidi::maxSysExSize; });

        const auto clearPacket = [] (Buffers& b)
        {
            b.sysExSize = 0;
            b.partial = {};
        };
        const auto takeHeader = [] (Buffers& b)
        {
            b.timeMs = (b.rx[0] & 0x3Fu) << 7;
            b.runningStatus = 0;
            b.partial = {};
            b.rx.pop();
        };
        const auto startSysEx = [] (Buffers& b)
        {
            takeTimestamp (b);
            b.rx.pop();
            b.sysExTimeMs = b.timeMs;
            b.sysExSize = 0;
            b.runningStatus = 0;
            b.partial = {};
        };
        // A real-time message leaves the message it interrupts as it was; a new status ends it.
        const auto takeStatus = [] (Buffers& b)
        {
            takeTimestamp (b);
            const auto status = b.rx.front();
            b.rx.pop();

            if (BleMidi::isUndefined (status) || status == 0xF7)
                return;

            if (BleMidi::isRealTime (status))
                b.parsed.push ({status, 0, 0, b.timeMs});
            else
                open (b, status);
        };
        const auto takeRunningTimestamp = [] (Buffers& b)
        {
            takeTimestamp (b);
            b.partial = {};

            if (b.runningStatus != 0)
                open (b, b.runningStatus);
        };
        // Data bytes with nothing to belong to are skipped up to the next status.
        const auto takeData = [] (Buffers& b)
        {
            const auto byte = b.rx.front();
            b.rx.pop();

            if (b.partial.status == 0 && b.runningStatus != 0)
                open (b, b.runningStatus);

            if (b.partial.status != 0)
                addData (b, byte);
        };
        const auto endSysEx = [] (Buffers& b, ISysExHandler& handler)
        {
            takeTimestamp (b);
            b.rx.pop();
            handler.handleSysEx (gsl::span<const std::uint8_t> (b.sysEx.data(), b.sysExSize), b.sysExTimeMs);
            b.sysExSize = 0;
        };
        const auto moveToSysEx = [] (Buffers& b)
        {
            b.sysEx[b.sysExSize++] = b.rx.front();
            b.rx.pop();
        };
        const auto dropOversized = []
        { logMessage ("BLE-MIDI: a received SysEx over {} bytes was dropped", BleMidi::maxSysExSize); };
        const auto dropBroken = [] (Buffers& b)
        {
            logMessage ("BLE-MIDI: a SysEx broken off by a status byte after {} bytes was dropped",
                        b.sysExSize);
            b.sysExSize = 0;
        };
        const auto dropUnfinished = []
        { logMessage ("BLE-MIDI: a packet without a header broke off the SysEx being received"); };
        const auto dropAll = [] (Buffers& b) { b.rx.clear(); };

        return make_table (
            entry<waiting_header> (clearPacket), internal<waiting_header, process> (empty),
            transition<waiting_header, process, in_packet> (headerFirst, takeHeader),
            transition<waiting_header, process, skipping>(),

            transition<in_packet, process, waiting_header> (empty),
            transition<in_packet, process, in_sysex> (sysExStarts, startSysEx),
            internal<in_packet, process> (statusNext, takeStatus),
            internal<in_packet, process> (runningNext, takeRunningTimestamp),
            internal<in_packet, process> (dataFirst, takeData), transition<in_packet, process, skipping>(),

            transition<in_sysex, process, sysex_pending> (empty),
            transition<in_sysex, process, in_packet> (sysExEnds, endSysEx),
            internal<in_sysex, process> (passesSysEx, takeStatus),
            transition<in_sysex, process, in_packet> (statusNext, dropBroken),
            transition<in_sysex, process, skipping> (assemblyFull && dataFirst, dropOversized),
            internal<in_sysex, process> (dataFirst, moveToSysEx), transition<in_sysex, process, skipping>(),

            transition<sysex_pending, process, in_sysex> (headerFirst, takeHeader),
            transition<sysex_pending, process, skipping> (!empty, dropUnfinished),

            entry<skipping> (clearPacket), internal<skipping, process> (!empty, dropAll),
            transition<skipping, process, waiting_header>());
    }
};
} // namespace fsm
