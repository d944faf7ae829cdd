#pragma once

#include "core/Log.h"
#include "fsm/Machine.h"
#include "link/BleMidiMessage.h"
#include "link/FixedQueue.h"

#include <gsl/span>
#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <functional>
#include <optional>

// Receives each complete SysEx of the BLE-MIDI stream: the bytes after F0 (manufacturer id first),
// without F7, valid during the call.
class ISysExHandler
{
public:
    virtual ~ISysExHandler() = default;
    virtual void handleSysEx (gsl::span<const std::uint8_t> assembly, float time) = 0;
};

// What the parser reads and fills: the received bytes, the decoded short messages, the SysEx being
// assembled and the packet's running status and time base.
struct BleMidiReceiveBuffers
{
    static constexpr std::size_t sysExCapacity = 64;

    FixedQueue<std::uint8_t, 256> rx;
    FixedQueue<BleMidiMessage, 32> parsed;
    std::array<std::uint8_t, sysExCapacity> sysEx{};
    std::size_t sysExSize = 0;
    float sysExTime = 0.0f;
    std::uint8_t runningStatus = 0;
    std::uint32_t baseMs = 0;
};

namespace BleMidiParsing
{
using Buffers = BleMidiReceiveBuffers;

struct Read
{
    BleMidiMessage message;
    std::size_t size = 0;
};

inline bool isData (std::uint8_t byte) noexcept
{
    return byte < 0x80;
}

// The time of a timestamp byte: the time base's bits 12..7 with the byte's bits 6..0.
inline std::uint32_t timeOf (const Buffers& b, std::uint8_t timestamp) noexcept
{
    return (b.baseMs & 0x1F80u) | (timestamp & 0x7Fu);
}

inline float seconds (std::uint32_t ms) noexcept
{
    return static_cast<float> (ms) / 1000.0f;
}

// Status and data bytes from the queue at `at`; nothing unless all of them are there and valid.
inline std::optional<Read> readBody (const Buffers& b, std::size_t at, std::uint8_t status, std::size_t taken)
{
    const auto dataBytes = BleMidi::dataBytesOf (status);

    if (b.rx.size() < at + dataBytes)
        return std::nullopt;

    Read read;
    read.message.status = status;

    for (std::size_t i = 0; i < dataBytes; ++i)
        if (!isData (b.rx[at + i]))
            return std::nullopt;

    read.message.data1 = dataBytes > 0 ? b.rx[at] : 0;
    read.message.data2 = dataBytes > 1 ? b.rx[at + 1] : 0;
    read.size = taken + dataBytes;
    return read;
}

// A channel message, with its own status or the running one, with or without its timestamp byte.
inline std::optional<Read> readChannelMessage (const Buffers& b)
{
    if (b.rx.empty())
        return std::nullopt;

    const auto first = b.rx[0];

    if (isData (first))
    {
        if (b.runningStatus == 0)
            return std::nullopt;

        auto read = readBody (b, 0, b.runningStatus, 0);

        if (read)
            read->message.time = seconds (b.baseMs);

        return read;
    }

    if (b.rx.size() < 2)
        return std::nullopt;

    const auto second = b.rx[1];
    std::optional<Read> read;

    if (isData (second))
    {
        if (b.runningStatus == 0)
            return std::nullopt;

        read = readBody (b, 1, b.runningStatus, 1);
    }
    else if (second < 0xF0)
    {
        read = readBody (b, 2, second, 2);
    }

    if (read)
        read->message.time = seconds (timeOf (b, first));

    return read;
}

// A timestamp byte and a system message other than SysEx start and end, with its data bytes.
inline std::optional<Read> readSystemMessage (const Buffers& b)
{
    if (b.rx.size() < 2 || isData (b.rx[0]) || b.rx[1] <= 0xF0 || b.rx[1] == 0xF7)
        return std::nullopt;

    auto read = readBody (b, 2, b.rx[1], 2);

    if (read)
        read->message.time = seconds (timeOf (b, b.rx[0]));

    return read;
}

inline bool timestampThen (const Buffers& b, std::uint8_t status) noexcept
{
    return b.rx.size() >= 2 && !isData (b.rx[0]) && b.rx[1] == status;
}

} // namespace BleMidiParsing

namespace fsm
{
// Turns the bytes of BLE-MIDI notifications into short messages and SysEx assemblies. At rest between
// packets in waiting_header, or in sysex_pending while a SysEx goes on in the next notification.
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
        const auto sysExStarts = guard ([] (const Buffers& b) { return timestampThen (b, 0xF0); });
        const auto sysExEnds = guard ([] (const Buffers& b) { return timestampThen (b, 0xF7); });
        const auto systemMessage =
            guard ([] (const Buffers& b) { return readSystemMessage (b).has_value(); });
        const auto channelMessage =
            guard ([] (const Buffers& b) { return readChannelMessage (b).has_value(); });
        const auto realTime = guard ([] (const Buffers& b)
                                     { return b.rx.size() >= 2 && !isData (b.rx[0]) && b.rx[1] >= 0xF8; });
        const auto assemblyFull =
            guard ([] (const Buffers& b) { return b.sysExSize == Buffers::sysExCapacity; });
        const auto timestampFirst = guard ([] (const Buffers& b) { return !isData (b.rx[0]); });

        const auto clearSysEx = [] (Buffers& b) { b.sysExSize = 0; };
        const auto takeHeader = [] (Buffers& b)
        {
            b.baseMs = (b.rx[0] & 0x3Fu) << 7;
            b.runningStatus = 0;
            b.rx.pop();
        };
        const auto startSysEx = [] (Buffers& b)
        {
            b.sysExTime = seconds (timeOf (b, b.rx[0]));
            b.runningStatus = 0;
            b.rx.pop (2);
        };
        const auto dropStrayEnd = [] (Buffers& b)
        {
            b.runningStatus = 0;
            b.rx.pop (2);
        };
        const auto appendSystem = [] (Buffers& b)
        {
            const auto read = *readSystemMessage (b);
            b.parsed.push (read.message);

            if (BleMidi::cancelsRunningStatus (read.message.status))
                b.runningStatus = 0;

            b.rx.pop (read.size);
        };
        const auto appendChannel = [] (Buffers& b)
        {
            const auto read = *readChannelMessage (b);
            b.parsed.push (read.message);
            b.runningStatus = read.message.status;
            b.baseMs = BleMidi::ms (read.message.time);
            b.rx.pop (read.size);
        };
        const auto endSysEx = [] (Buffers& b, ISysExHandler& handler)
        {
            b.rx.pop (2);
            b.runningStatus = 0;
            handler.handleSysEx (gsl::span<const std::uint8_t> (b.sysEx.data(), b.sysExSize), b.sysExTime);
            b.sysExSize = 0;
        };
        const auto moveToSysEx = [] (Buffers& b)
        {
            b.sysEx[b.sysExSize++] = b.rx.front();
            b.rx.pop();
        };
        const auto dropOversized = []
        { logMessage ("BLE-MIDI: a received SysEx over 63 bytes was dropped"); };
        const auto dropUnfinished = []
        { logMessage ("BLE-MIDI: a packet without a header broke off the SysEx being received"); };
        const auto dropOne = [] (Buffers& b) { b.rx.pop(); };
        const auto dropAll = [] (Buffers& b) { b.rx.clear(); };

        return make_table (entry<waiting_header> (clearSysEx), internal<waiting_header, process> (empty),
                           transition<waiting_header, process, in_packet> (headerFirst, takeHeader),
                           transition<waiting_header, process, skipping>(),

                           transition<in_packet, process, waiting_header> (empty),
                           transition<in_packet, process, in_sysex> (sysExStarts, startSysEx),
                           internal<in_packet, process> (sysExEnds, dropStrayEnd),
                           internal<in_packet, process> (systemMessage, appendSystem),
                           internal<in_packet, process> (channelMessage, appendChannel),
                           transition<in_packet, process, skipping>(),

                           transition<in_sysex, process, sysex_pending> (empty),
                           transition<in_sysex, process, skipping> (assemblyFull, dropOversized),
                           transition<in_sysex, process, in_packet> (sysExEnds, endSysEx),
                           internal<in_sysex, process> (realTime, appendSystem),
                           transition<in_sysex, process, skipping> (timestampFirst),
                           internal<in_sysex, process> (moveToSysEx),

                           transition<sysex_pending, process, in_sysex> (headerFirst, dropOne),
                           transition<sysex_pending, process, skipping> (!empty, dropUnfinished),

                           entry<skipping> (clearSysEx), internal<skipping, process> (!empty, dropAll),
                           transition<skipping, process, waiting_header>());
    }
};
} // namespace fsm
