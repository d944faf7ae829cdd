#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ble_midi_test
{
// A reader of BLE-MIDI packets of the tests' own, written from the packet format and sharing no code
// with the program, so that a fault of the sender is not hidden by the same fault in the program's
// parser:
// - a packet opens with a header byte: bit 7 set, bit 6 clear, bits 5..0 the time's bits 12..7;
// - a timestamp byte (bit 7 set, bits 6..0 the time's bits 6..0) stands before every status byte and
//   may stand before running-status data bytes; one lower than the packet's last timestamp means the low
//   bits wrapped, and the time goes on in the next 128 ms;
// - a SysEx is a timestamp, F0, its data bytes, a timestamp and F7, and may go on over packets: a packet
//   that goes on with it holds its header, then data bytes. Inside it only a real-time status may stand,
//   with its timestamp; any other status breaks the SysEx off: it is dropped, and the status read as the
//   start of the next message.
// A timestamp byte announces a status: one that ends a packet leaves what was being read open.
class BleMidiReader
{
public:
    using Bytes = std::vector<std::uint8_t>;

    struct Message
    {
        Bytes bytes;
        // The time the reader's 13-bit clock gives it.
        std::uint32_t ms = 0;
        // The packet it was completed in, counted from 0, and the one it began in.
        std::size_t packet = 0;
        std::size_t firstPacket = 0;
        // A real-time message that stood inside a SysEx.
        bool insideSysEx = false;
    };

    // Reads one packet; false when it breaks the format, and then the rest of it is not read.
    bool read (const Bytes& packet)
    {
        const auto index = packets++;

        if (packet.empty() || (packet[0] & 0xC0) != 0x80)
            return false;

        high = packet[0] & 0x3Fu;
        lastLow = -1;
        running = 0;
        std::size_t i = 1;

        while (i < packet.size())
        {
            const auto byte = packet[i];

            if (inSysEx && byte < 0x80)
            {
                sysEx.push_back (byte);
                ++i;
                continue;
            }

            std::uint8_t status = running;

            if (byte >= 0x80)
            {
                if (i + 1 == packet.size())
                    return true;

                lastMs = timeOf (byte);
                ++i;

                if (packet[i] >= 0x80)
                    status = packet[i++];
            }

            if (inSysEx)
            {
                if (status == 0xF7)
                {
                    inSysEx = false;
                    sysEx.push_back (0xF7);
                    messages.push_back ({sysEx, sysExMs, index, sysExPacket, false});
                    continue;
                }

                if (status >= 0xF8)
                {
                    messages.push_back ({{status}, lastMs, index, index, true});
                    continue;
                }

                inSysEx = false;
                ++brokenSysExes;
            }

            if (status == 0)
                return false;

            if (status == 0xF0)
            {
                inSysEx = true;
                sysEx = {0xF0};
                sysExMs = lastMs;
                sysExPacket = index;
                running = 0;
                continue;
            }

            const auto count = dataBytesOf (status);
            Bytes message{status};

            for (std::size_t n = 0; n < count; ++n, ++i)
            {
                if (i == packet.size() || packet[i] >= 0x80)
                    return false;

                message.push_back (packet[i]);
            }

            messages.push_back ({message, lastMs, index, index, false});

            if (status < 0xF0)
                running = status;
            else if (status < 0xF8)
                running = 0;
        }

        return true;
    }

    bool holdsSysEx() const { return inSysEx; }

    std::vector<Message> messages;
    int brokenSysExes = 0;

private:
    static std::size_t dataBytesOf (std::uint8_t status)
    {
        if (status >= 0xF0)
            return status == 0xF2 ? 2 : (status == 0xF1 || status == 0xF3 ? 1 : 0);

        return (status & 0xE0) == 0xC0 ? 1 : 2;
    }

    std::uint32_t timeOf (std::uint8_t timestamp)
    {
        const auto low = static_cast<int> (timestamp & 0x7F);

        if (lastLow >= 0 && low < lastLow)
            high = (high + 1) & 0x3F;

        lastLow = low;
        return (high << 7) | static_cast<std::uint32_t> (low);
    }

    std::size_t packets = 0;
    std::uint32_t high = 0;
    int lastLow = -1;
    std::uint32_t lastMs = 0;
    std::uint8_t running = 0;
    bool inSysEx = false;
    Bytes sysEx;
    std::uint32_t sysExMs = 0;
    std::size_t sysExPacket = 0;
};
} // namespace ble_midi_test
