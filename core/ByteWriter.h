#pragma once

#include <gsl/span>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Yuvo
{
// Writes little-endian fields into a fixed output span. A field that does not fit is not written
// and marks the writer failed, so a record that outgrows its buffer is refused, never truncated.
class ByteWriter
{
public:
    explicit ByteWriter (gsl::span<std::uint8_t> destination) noexcept
        : bytes (destination)
    {
    }

    bool ok() const noexcept { return !failed; }
    std::size_t written() const noexcept { return position; }
    std::size_t remaining() const noexcept { return bytes.size() - position; }

    void put (gsl::span<const std::uint8_t> source) noexcept
    {
        if (failed || source.size() > remaining())
        {
            failed = true;
            return;
        }

        if (!source.empty())
            std::memcpy (bytes.data() + position, source.data(), source.size());

        position += source.size();
    }

    void u8 (std::uint8_t value) noexcept { put (gsl::span<const std::uint8_t> (&value, 1)); }
    void boolean (bool value) noexcept { u8 (value ? 1 : 0); }
    void zeros (std::size_t n) noexcept
    {
        for (std::size_t i = 0; i < n; ++i)
            u8 (0);
    }

    void u16 (std::uint16_t value) noexcept
    {
        const std::uint8_t b[] = {static_cast<std::uint8_t> (value), static_cast<std::uint8_t> (value >> 8)};
        put (b);
    }

    void u32 (std::uint32_t value) noexcept
    {
        const std::uint8_t b[] = {static_cast<std::uint8_t> (value), static_cast<std::uint8_t> (value >> 8),
                                  static_cast<std::uint8_t> (value >> 16),
                                  static_cast<std::uint8_t> (value >> 24)};
        put (b);
    }

    void f32 (float value) noexcept { u32 (std::bit_cast<std::uint32_t> (value)); }

private:
    gsl::span<std::uint8_t> bytes;
    std::size_t position = 0;
    bool failed = false;
};
} // namespace Yuvo
