#pragma once

#include <gsl/span>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <type_traits>

// A ring of fixed capacity, oldest first, kept inside its owner: nothing allocates.
template <typename T, std::size_t Capacity>
class FixedRing
{
    static_assert (std::is_trivially_copyable_v<T>);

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

        const auto tail = (head + count) % Capacity;
        const auto first = std::min (values.size(), Capacity - tail);
        copyItems (items.data() + tail, values.data(), first);
        copyItems (items.data(), values.data() + first, values.size() - first);
        count += values.size();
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
        if (offset >= count)
            return 0;

        const auto wanted = std::min (out.size(), count - offset);
        const auto from = (head + offset) % Capacity;
        const auto first = std::min (wanted, Capacity - from);
        copyItems (out.data(), items.data() + from, first);
        copyItems (out.data() + first, items.data(), wanted - first);
        return wanted;
    }

private:
    static void copyItems (T* destination, const T* source, std::size_t n) noexcept
    {
        if (n > 0)
            std::memcpy (destination, source, n * sizeof (T));
    }

    std::array<T, Capacity> items{};
    std::size_t head = 0;
    std::size_t count = 0;
};
