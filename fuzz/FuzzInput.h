#pragma once

#include <gsl/span>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// What the targets make of an input: the several messages a reader meets one after another.
namespace fuzz
{
// A length byte and that many bytes each; the last message takes what is left.
template <typename Take>
void forEachLengthPrefixed (const std::uint8_t* data, std::size_t size, Take&& take)
{
    const gsl::span<const std::uint8_t> input (data, size);
    std::size_t position = 0;
    while (position < input.size())
    {
        const auto length = std::min<std::size_t> (input[position], input.size() - position - 1);
        take (input.subspan (position + 1, length));
        position += 1 + length;
    }
}

// The first byte plus one is the size of every message but the last.
template <typename Take>
void forEachCut (const std::uint8_t* data, std::size_t size, Take&& take)
{
    if (size == 0)
        return;

    const auto cut = static_cast<std::size_t> (data[0]) + 1;
    auto bytes = gsl::span<const std::uint8_t> (data + 1, size - 1);
    while (!bytes.empty())
    {
        const auto message = bytes.first (std::min (cut, bytes.size()));
        take (message);
        bytes = bytes.subspan (message.size());
    }
}

// An update image of a fixed pattern, for the targets that feed an updater.
inline std::vector<std::uint8_t> firmwareImage (std::size_t size)
{
    std::vector<std::uint8_t> bytes (size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t> (i * 7 + 3);
    return bytes;
}
} // namespace fuzz
