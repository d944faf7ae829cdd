#pragma once

#include <cstddef>
#include <cstdint>

// A short MIDI message as the BLE-MIDI rings keep it: status, up to two data bytes, time in seconds.
struct BleMidiMessage
{
    std::uint8_t status = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
    float time = 0.0f;
};

namespace BleMidi
{
// The 13-bit packet clock in milliseconds: the time truncated to whole milliseconds.
inline std::uint32_t ms (float seconds) noexcept
{
    return seconds > 0.0f ? static_cast<std::uint32_t> (seconds * 1000.0f) : 0u;
}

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

// System common messages end a running status; real-time messages do not.
inline bool cancelsRunningStatus (std::uint8_t status) noexcept
{
    return status >= 0xF0 && status <= 0xF7;
}
} // namespace BleMidi
