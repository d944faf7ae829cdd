#pragma once

#include <cstddef>
#include <cstdint>

// A short MIDI message as the BLE-MIDI rings keep it: status, up to two data bytes, time in whole
// milliseconds.
struct BleMidiMessage
{
    std::uint8_t status = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
    std::uint32_t timeMs = 0;
};

namespace BleMidi
{
// The most bytes a SysEx carries between F0 and F7, manufacturer id included: the most the receiving
// side assembles, and so the most the sending side sends.
constexpr std::size_t maxSysExSize = 64;

// Sent alone after a SysEx that lost a packet: a status byte ends the SysEx early, and a note-off
// status without its data bytes is no message.
constexpr std::uint8_t sysExBreak = 0x80;

inline std::uint8_t headerByte (std::uint32_t ms) noexcept
{
    return static_cast<std::uint8_t> (0x80 | ((ms >> 7) & 0x3F));
}

inline std::uint8_t timestampByte (std::uint32_t ms) noexcept
{
    return static_cast<std::uint8_t> (0x80 | (ms & 0x7F));
}

// Data bytes that follow a status byte: one for program change and channel pressure, none for SysEx
// start and end and the real-time bytes, one for time code and song select, two for song position.
inline std::size_t dataBytesOf (std::uint8_t status) noexcept
{
    switch (status & 0xF0)
    {
        case 0xC0:
        case 0xD0:
            return 1;
        case 0xF0:
            return status == 0xF2 ? 2 : (status == 0xF1 || status == 0xF3 ? 1 : 0);
        default:
            return 2;
    }
}

inline bool isRealTime (std::uint8_t status) noexcept
{
    return status >= 0xF8;
}

// Status bytes MIDI leaves undefined: they carry nothing and change nothing.
inline bool isUndefined (std::uint8_t status) noexcept
{
    return status == 0xF4 || status == 0xF5 || status == 0xF9 || status == 0xFD;
}
} // namespace BleMidi
