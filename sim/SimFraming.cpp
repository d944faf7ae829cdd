#include "sim/SimFraming.h"

#include "core/SysExManufacturerId.h"

#include <cmath>

namespace sim::framing
{
namespace
{
    bool bitAt (gsl::span<const std::uint8_t> bytes, std::size_t bit, int bitsPerByte)
    {
        const auto byte = bytes[bit / static_cast<std::size_t> (bitsPerByte)];
        const auto offset = static_cast<int> (bit % static_cast<std::size_t> (bitsPerByte));
        return ((byte >> (bitsPerByte - 1 - offset)) & 1) != 0;
    }
} // namespace

Bytes frame (gsl::span<const std::uint8_t> packet)
{
    // The controller computes the length in single precision, with its occasional extra byte.
    const auto groups =
        static_cast<std::size_t> (std::ceil (static_cast<float> (packet.size()) * (8.0f / 7.0f)));
    Bytes out{0xF0};
    out.insert (out.end(), Yuvo::sysExManufacturerId.begin(), Yuvo::sysExManufacturerId.end());

    for (std::size_t group = 0; group < groups; ++group)
    {
        std::uint8_t value = 0;

        for (std::size_t bit = group * 7; bit < group * 7 + 7; ++bit)
            value = static_cast<std::uint8_t> ((value << 1) |
                                               (bit < packet.size() * 8 && bitAt (packet, bit, 8)));

        out.push_back (value);
    }

    out.push_back (0xF7);
    return out;
}

std::optional<Bytes> packetOf (gsl::span<const std::uint8_t> body)
{
    if (body.size() < 3 || body[0] != Yuvo::sysExManufacturerId[0] ||
        body[1] != Yuvo::sysExManufacturerId[1] || body[2] != Yuvo::sysExManufacturerId[2])
        return std::nullopt;

    const auto groups = body.subspan (3);
    Bytes packet (groups.size() * 7 / 8);

    for (std::size_t bit = 0; bit < packet.size() * 8; ++bit)
        if (bitAt (groups, bit, 7))
            packet[bit / 8] = static_cast<std::uint8_t> (packet[bit / 8] | (0x80 >> (bit % 8)));

    return packet;
}

std::vector<Bytes> Reassembler::add (gsl::span<const std::uint8_t> chunk)
{
    std::vector<Bytes> bodies;

    for (const auto byte : chunk)
    {
        if (byte == 0xF0)
        {
            body.clear();
            inFrame = true;
            spoiled = false;
        }
        else if (inFrame && byte == 0xF7)
        {
            if (!spoiled)
                bodies.push_back (body);
            inFrame = false;
        }
        else if (inFrame)
        {
            spoiled = spoiled || byte >= 0x80;
            body.push_back (byte);
        }
    }

    return bodies;
}
} // namespace sim::framing
