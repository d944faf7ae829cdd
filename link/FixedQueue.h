#pragma once

#include <algorithm>
#include <array>
#include <cstddef>

// A first-in first-out queue of fixed capacity that lives inside its owner; pushing into a full queue
// is refused.
template <typename Item, std::size_t Capacity>
class FixedQueue
{
public:
    static constexpr std::size_t capacity = Capacity;

    bool push (const Item& item) noexcept
    {
        if (count == Capacity)
            return false;

        items[(head + count) % Capacity] = item;
        ++count;
        return true;
    }

    void pop (std::size_t n = 1) noexcept
    {
        n = std::min (n, count);
        head = (head + n) % Capacity;
        count -= n;
    }

    // The item n places behind the front; n must be below size().
    const Item& operator[] (std::size_t n) const noexcept { return items[(head + n) % Capacity]; }
    const Item& front() const noexcept { return (*this)[0]; }

    std::size_t size() const noexcept { return count; }
    std::size_t room() const noexcept { return Capacity - count; }
    bool empty() const noexcept { return count == 0; }
    bool full() const noexcept { return count == Capacity; }
    void clear() noexcept { head = count = 0; }

    // Orders the items, keeping the order of equal ones.
    template <typename Less>
    void stableSort (Less less)
    {
        std::array<Item, Capacity> ordered;

        for (std::size_t i = 0; i < count; ++i)
            ordered[i] = (*this)[i];

        std::stable_sort (ordered.begin(), ordered.begin() + static_cast<std::ptrdiff_t> (count), less);
        items = ordered;
        head = 0;
    }

    template <typename Output>
    void copyTo (Output* out) const noexcept
    {
        for (std::size_t i = 0; i < count; ++i)
            out[i] = static_cast<Output> ((*this)[i]);
    }

private:
    std::array<Item, Capacity> items{};
    std::size_t head = 0;
    std::size_t count = 0;
};
