#pragma once

#include <gsl/span>

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Yuvo
{
// Reads little-endian fields from bytes that came from outside. A read that needs more bytes
// than remain yields zero and marks the reader failed; nothing past the end is ever touched, so
// a parser reads its fields and then asks ok() once.
class ByteReader
{
public:
    explicit ByteReader (gsl::span<const std::uint8_t> bytesToRead) noexcept
        : bytes (bytesToRead)
    {
    }

    explicit ByteReader (gsl::span<const std::byte> bytesToRead) noexcept
        : bytes (reinterpret_cast<const std::uint8_t*> (bytesToRead.data()), bytesToRead.size())
    {
    }

    bool ok() const noexcept { return !failed; }
    std::size_t remaining() const noexcept { return bytes.size() - position; }
    bool atEnd() const noexcept { return remaining() == 0; }

    // The bytes not read yet.
    gsl::span<const std::uint8_t> rest() const noexcept { return bytes.subspan (position); }

    // The next n bytes, or an empty span (and failed) when fewer remain.
    gsl::span<const std::uint8_t> take (std::size_t n) noexcept
    {
        if (!canRead (n))
            return {};

        auto taken = bytes.subspan (position, n);
        position += n;
        return taken;
    }

    template <std::size_t N>
    std::array<std::uint8_t, N> array() noexcept
    {
        std::array<std::uint8_t, N> result{};

        if (auto taken = take (N); taken.size() == N)
            std::memcpy (result.data(), taken.data(), N);

        return result;
    }

    void skip (std::size_t n) noexcept { take (n); }

    std::uint8_t u8() noexcept
    {
        auto taken = take (1);
        return taken.empty() ? std::uint8_t{0} : taken[0];
    }

    bool boolean() noexcept { return u8() != 0; }

    std::uint16_t u16() noexcept
    {
        auto b = array<2>();
        return static_cast<std::uint16_t> (b[0] | (b[1] << 8));
    }

    std::uint32_t u32() noexcept
    {
        auto b = array<4>();
        return static_cast<std::uint32_t> (b[0]) | (static_cast<std::uint32_t> (b[1]) << 8) |
               (static_cast<std::uint32_t> (b[2]) << 16) | (static_cast<std::uint32_t> (b[3]) << 24);
    }

    // A float that is not finite reads 0, as a number text that is not finite does: a NaN or an
    // infinity from outside would pass every range check after it.
    float f32() noexcept
    {
        const auto value = rawF32();
        return std::isfinite (value) ? value : 0.0f;
    }

    // The float as sent, NaN and infinity included, for a reader that refuses those itself.
    float rawF32() noexcept { return std::bit_cast<float> (u32()); }

private:
    bool canRead (std::size_t n) noexcept
    {
        if (!failed && n <= remaining())
            return true;

        failed = true;
        return false;
    }

    gsl::span<const std::uint8_t> bytes;
    std::size_t position = 0;
    bool failed = false;
};
} // namespace Yuvo
