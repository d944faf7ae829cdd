#include "link/PacketHeader.h"

#include "core/Log.h"

namespace Yuvo
{
void PacketHeader::write (ByteWriter& out) const
{
    out.u8 (kind);
    out.u8 (id);
    out.u16 (length);
}

std::optional<PacketHeader> PacketHeader::read (ByteReader& in)
{
    if (in.remaining() < size)
        return std::nullopt;

    PacketHeader header;
    header.kind = in.u8();
    header.id = in.u8();
    header.length = in.u16();
    return header;
}

std::optional<Packet> parsePacket (gsl::span<const std::uint8_t> bytes)
{
    ByteReader in (bytes);
    const auto header = PacketHeader::read (in);

    if (!header.has_value())
        return std::nullopt;

    if (header->length != in.remaining())
    {
        logMessage ("Query payload size mismatch (id: {})! Expected: {}, got: {}\n", header->id,
                    header->length, in.remaining());
        return std::nullopt;
    }

    return Packet{*header, in.rest()};
}

std::optional<Packet> parsePacket (gsl::span<const std::byte> bytes)
{
    return parsePacket (
        gsl::span<const std::uint8_t> (reinterpret_cast<const std::uint8_t*> (bytes.data()), bytes.size()));
}
} // namespace Yuvo
