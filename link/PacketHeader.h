#pragma once

#include "core/ByteReader.h"
#include "core/ByteWriter.h"

#include <cstdint>
#include <optional>

namespace Yuvo
{
// The four bytes in front of every packet: kind (1 in everything we send, not checked on
// reception), message id, little-endian payload length.
struct PacketHeader
{
    static constexpr std::size_t size = 4;
    static constexpr std::uint8_t sentKind = 1;

    std::uint8_t kind = sentKind;
    std::uint8_t id = 0;
    std::uint16_t length = 0;

    void write (ByteWriter& out) const;
    // Nothing when fewer than four bytes remain.
    static std::optional<PacketHeader> read (ByteReader& in);

    bool operator== (const PacketHeader&) const = default;
};

// A received packet split into its header and a view of its payload.
struct Packet
{
    PacketHeader header;
    gsl::span<const std::uint8_t> payload;
};

// Drops a packet shorter than its header silently, and one whose header length differs from the
// payload it carries with a log line.
std::optional<Packet> parsePacket (gsl::span<const std::uint8_t> bytes);
std::optional<Packet> parsePacket (gsl::span<const std::byte> bytes);
} // namespace Yuvo
