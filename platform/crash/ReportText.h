#pragma once

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <unistd.h>

namespace crash
{
// Text built in place for a crash report: no allocation, no formatting library, no lock. What does not
// fit is left out. Written with one call, so that a line another thread appends to the same file lands
// before or after it, never inside.
template <std::size_t capacity>
class ReportText
{
public:
    ReportText& operator<< (const char* text) noexcept
    {
        while (*text != '\0' && length < buffer.size())
            buffer[length++] = *text++;
        return *this;
    }

    ReportText& operator<< (int number) noexcept
    {
        if (number < 0)
            *this << "-";
        return appendNumber (number < 0 ? 0u - static_cast<std::uintptr_t> (number)
                                        : static_cast<std::uintptr_t> (number),
                             10);
    }

    ReportText& hex (std::uintptr_t number) noexcept { return appendNumber (number, 16); }

    ReportText& append (const char* text, std::size_t count) noexcept
    {
        for (std::size_t index = 0; index < count && length < buffer.size(); ++index)
            buffer[length++] = text[index];
        return *this;
    }

    void clear() noexcept { length = 0; }
    bool empty() const noexcept { return length == 0; }

    void writeTo (int descriptor) const noexcept
    {
        const char* next = buffer.data();
        auto remaining = length;
        while (remaining > 0)
        {
            const auto written = ::write (descriptor, next, remaining);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return;
            next += written;
            remaining -= static_cast<std::size_t> (written);
        }
    }

private:
    ReportText& appendNumber (std::uintptr_t number, unsigned base) noexcept
    {
        std::array<char, 24> digits{};
        auto first = digits.size() - 1;
        do
        {
            digits[--first] = "0123456789abcdef"[number % base];
            number /= base;
        } while (number != 0);
        return *this << (digits.data() + first);
    }

    std::array<char, capacity> buffer{};
    std::size_t length = 0;
};
} // namespace crash
