#pragma once

#include "core/ByteReader.h"

#include <array>
#include <cstdint>
#include <optional>

namespace Yuvo
{
template <typename Key, typename Value>
struct SimplePair
{
    Key key{};
    Value value{};

    bool operator== (const SimplePair&) const = default;
};

// Always eight pairs; pairs the controller did not send, or sent with a value that is not a finite
// number, have key 0 and value 0, and keys below 16 match no mapping.
using GesturePayload = std::array<SimplePair<std::uint8_t, float>, 8>;

constexpr std::size_t gesturePairSize = 8;

// Reads up to eight pairs {key, three filler bytes, float}. Runs on the Bluetooth thread and
// allocates nothing unless it drops a payload longer than eight pairs or ending inside a pair, or a
// pair whose value is not finite, which it logs.
std::optional<GesturePayload> readGesturePayload (gsl::span<const std::uint8_t> payload);
} // namespace Yuvo
