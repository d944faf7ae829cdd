#include "link/BleMidiFraming.h"

#include <cmath>

namespace BleMidiFraming
{
std::size_t packedLength (std::size_t packetLength) noexcept
{
    const auto scaled = static_cast<float> (packetLength) * (8.0f / 7.0f);
    return static_cast<std::size_t> (std::ceil (scaled));
}

std::optional<std::size_t> pack (gsl::span<const std::uint8_t> in, gsl::span<std::uint8_t> out) noexcept
{
    const auto length = packedLength (in.size());

    if (out.size() < length)
        return std::nullopt;

    for (std::size_t k = 0; k < length; ++k)
    {
        // Output byte k holds stream bits 7k .. 7k + 6.
        std::uint8_t value = 0;

        for (std::size_t bit = 0; bit < 7; ++bit)
        {
            const auto position = 7 * k + bit;
            const auto byte = position / 8;
            const auto set = byte < in.size() && ((in[byte] >> (7 - position % 8)) & 1) != 0;
            value = static_cast<std::uint8_t> ((value << 1) | (set ? 1 : 0));
        }

        out[k] = value;
    }

    return length;
}

std::optional<std::size_t> unpack (gsl::span<const std::uint8_t> in, gsl::span<std::uint8_t> out) noexcept
{
    const auto length = in.size() * 7 / 8;

    if (out.size() < length)
        return std::nullopt;

    for (std::size_t k = 0; k < length; ++k)
    {
        std::uint8_t value = 0;

        for (std::size_t bit = 0; bit < 8; ++bit)
        {
            const auto position = 8 * k + bit;
            const auto set = ((in[position / 7] >> (6 - position % 7)) & 1) != 0;
            value = static_cast<std::uint8_t> ((value << 1) | (set ? 1 : 0));
        }

        out[k] = value;
    }

    return length;
}
} // namespace BleMidiFraming
