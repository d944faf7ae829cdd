#pragma once

#include <gsl/span>

#include <array>
#include <cstddef>

// A ring of fixed capacity, oldest first, kept inside its owner: nothing allocates.
template <typename T, std::size_t Capacity>
class FixedRing
{
public:
    std::size_t size() const noexcept { return count; }
    std::size_t space() const noexcept { return Capacity - count; }
    bool empty() const noexcept { return count == 0; }
    bool full() const noexcept { return count == Capacity; }

    // The item at that distance from the oldest one.
    const T& operator[] (std::size_t index) const noexcept { return items[(head + index) % Capacity]; }
    const T& front() const noexcept { return items[head]; }

    // Appends all items or, when they do not fit, none.
    bool push (gsl::span<const T> values) noexcept
    {
        if (values.size() > space())
            return false;

        for (const auto& value : values)
            items[(head + count++) % Capacity] = value;

        return true;
    }

    bool push (const T& value) noexcept { return push (gsl::span<const T> (&value, 1)); }

    // Removes up to n of the oldest items.
    void pop (std::size_t n = 1) noexcept
    {
        n = n < count ? n : count;
        head = (head + n) % Capacity;
        count -= n;
    }

    void clear() noexcept { pop (count); }

    // Copies the items from offset on into out, as many as out holds; returns how many.
    std::size_t copy (std::size_t offset, gsl::span<T> out) const noexcept
    {
        std::size_t copied = 0;

        for (; copied < out.size() && offset + copied < count; ++copied)
            out[copied] = (*this)[offset + copied];

        return copied;
    }

private:
    std::array<T, Capacity> items{};
    std::size_t head = 0;
    std::size_t count = 0;
};
