#pragma once

#include <gsl/span>

#include <cstddef>
#include <cstdint>
#include <optional>

// The frame every controller packet travels in: F0, the three-byte manufacturer id, the packet
// packed into 7-bit bytes, F7. Pure functions over caller-owned buffers; nothing allocates.
namespace PacketFraming
{
constexpr std::uint8_t start = 0xF0;
constexpr std::uint8_t end = 0xF7;
constexpr std::size_t idSize = 3;
constexpr std::size_t overhead = idSize + 2;

// Bytes that n packet bytes pack into. Computed in single precision as the controller does, which
// gives one byte more than ceil (8n / 7) for some multiples of 7 (21, 42, ...); that byte is 0.
std::size_t packedLength (std::size_t packetLength) noexcept;

// Bytes that m packed bytes unpack into: floor (7m / 8).
constexpr std::size_t unpackedLength (std::size_t packedBytes) noexcept
{
    return packedBytes * 7 / 8;
}

constexpr std::size_t frameLength (std::size_t packedBytes) noexcept
{
    return packedBytes + overhead;
}

// Packs the bytes as one bit stream, most significant bit first, seven bits per output byte.
// Returns packedLength (in.size()), or nothing (writing nothing) when out is too small.
std::optional<std::size_t> pack (gsl::span<const std::uint8_t> in, gsl::span<std::uint8_t> out) noexcept;

// The inverse of pack: returns unpackedLength (in.size()), or nothing when out is too small. Bit 7
// of the input bytes is ignored.
std::optional<std::size_t> unpack (gsl::span<const std::uint8_t> in, gsl::span<std::uint8_t> out) noexcept;

// Writes the whole frame of a packet; its length, or nothing (writing nothing) when out is too small.
std::optional<std::size_t> writeFrame (gsl::span<const std::uint8_t> packet,
                                       gsl::span<std::uint8_t> out) noexcept;

// The packed bytes of a frame given the bytes between its F0 and F7, or nothing when the frame is
// shorter than an id or carries another maker's id (a one-byte id never matches).
std::optional<gsl::span<const std::uint8_t>> packedPayload (gsl::span<const std::uint8_t> body) noexcept;
} // namespace PacketFraming
