#include "link/PacketFraming.h"

#include "core/SysExManufacturerId.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace PacketFraming
{
std::size_t packedLength (std::size_t packetLength) noexcept
{
    // 8/7 as the float 0x3F924925: the product rounds up for some multiples of 7.
    const auto ratio = std::bit_cast<float> (std::uint32_t{0x3F924925});
    return static_cast<std::size_t> (std::ceil (static_cast<float> (packetLength) * ratio));
}

std::optional<std::size_t> pack (gsl::span<const std::uint8_t> in, gsl::span<std::uint8_t> out) noexcept
{
    const auto length = packedLength (in.size());

    if (out.size() < length)
        return std::nullopt;

    std::uint32_t bits = 0;
    int held = 0;
    std::size_t written = 0;

    for (const auto byte : in)
    {
        bits = (bits << 8) | byte;
        held += 8;

        while (held >= 7)
        {
            held -= 7;
            out[written++] = static_cast<std::uint8_t> ((bits >> held) & 0x7F);
        }
    }

    if (held > 0)
        out[written++] = static_cast<std::uint8_t> ((bits << (7 - held)) & 0x7F);

    std::fill (out.begin() + static_cast<std::ptrdiff_t> (written),
               out.begin() + static_cast<std::ptrdiff_t> (length), std::uint8_t{0});
    return length;
}

std::optional<std::size_t> unpack (gsl::span<const std::uint8_t> in, gsl::span<std::uint8_t> out) noexcept
{
    const auto length = unpackedLength (in.size());

    if (out.size() < length)
        return std::nullopt;

    std::uint32_t bits = 0;
    int held = 0;
    std::size_t written = 0;

    for (const auto byte : in)
    {
        bits = (bits << 7) | (byte & 0x7Fu);
        held += 7;

        if (held >= 8)
        {
            held -= 8;
            out[written++] = static_cast<std::uint8_t> (bits >> held);

            if (written == length)
                break;
        }
    }

    return length;
}

std::optional<std::size_t> writeFrame (gsl::span<const std::uint8_t> packet,
                                       gsl::span<std::uint8_t> out) noexcept
{
    const auto length = frameLength (packedLength (packet.size()));

    if (out.size() < length)
        return std::nullopt;

    out[0] = start;
    std::copy (Yuvo::sysExManufacturerId.begin(), Yuvo::sysExManufacturerId.end(), out.begin() + 1);
    pack (packet, out.subspan (1 + idSize, length - overhead));
    out[length - 1] = end;
    return length;
}

std::optional<gsl::span<const std::uint8_t>> packedPayload (gsl::span<const std::uint8_t> body) noexcept
{
    if (body.size() < idSize ||
        !std::equal (Yuvo::sysExManufacturerId.begin(), Yuvo::sysExManufacturerId.end(), body.begin()))
        return std::nullopt;

    return body.subspan (idSize);
}
} // namespace PacketFraming
