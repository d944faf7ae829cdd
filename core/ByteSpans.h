#pragma once

#include <gsl/span>

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>

namespace Yuvo
{
template <std::size_t N>
struct TakenBytes
{
    std::array<std::uint8_t, N> first;
    gsl::span<const std::uint8_t> rest;
};

// Splits the first N bytes off a read cursor; nothing when the cursor holds fewer.
template <std::size_t N>
std::optional<TakenBytes<N>> takeBytes (gsl::span<const std::uint8_t> cursor) noexcept
{
    if (cursor.size() < N)
        return std::nullopt;

    TakenBytes<N> taken{{}, cursor.subspan (N)};
    std::memcpy (taken.first.data(), cursor.data(), N);
    return taken;
}

// Copies first, then second, into the destination. Returns the bytes written, or nothing (and
// writes nothing) when the destination cannot hold both.
inline std::optional<std::size_t> concatSpans (gsl::span<std::uint8_t> destination,
                                               gsl::span<const std::uint8_t> first,
                                               gsl::span<const std::uint8_t> second) noexcept
{
    if (first.size() > destination.size() || second.size() > destination.size() - first.size())
        return std::nullopt;

    if (!first.empty())
        std::memcpy (destination.data(), first.data(), first.size());

    if (!second.empty())
        std::memcpy (destination.data() + first.size(), second.data(), second.size());

    return first.size() + second.size();
}
} // namespace Yuvo
