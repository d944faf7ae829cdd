#pragma once

#include <gsl/span>

#include <cstddef>
#include <cstdint>
#include <optional>

// The 7-bit packing of controller packets inside SysEx, as the BLE-MIDI bridge needs it.
namespace BleMidiFraming
{
// Bytes that n packet bytes pack into, computed in single precision as the controller does (one byte
// more than ceil (8n / 7) for some multiples of 7; that byte is 0).
std::size_t packedLength (std::size_t packetLength) noexcept;

// The packet as one bit stream, most significant bit first, seven bits per byte; nothing when out is
// too small.
std::optional<std::size_t> pack (gsl::span<const std::uint8_t> in, gsl::span<std::uint8_t> out) noexcept;

// The inverse: floor (7m / 8) bytes from m packed bytes; nothing when out is too small.
std::optional<std::size_t> unpack (gsl::span<const std::uint8_t> in, gsl::span<std::uint8_t> out) noexcept;
} // namespace BleMidiFraming
