#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

// A fixed-size queue that any number of threads may push to and one thread (the audio thread) pops
// from, without locks or allocation. A push into a full queue fails at once and is counted, so a
// producer never waits on the audio thread.
template <typename T, std::size_t Capacity>
class TriggerQueue
{
    static_assert (Capacity >= 2 && (Capacity & (Capacity - 1)) == 0, "capacity must be a power of two");

public:
    TriggerQueue()
    {
        for (std::size_t i = 0; i < Capacity; ++i)
            cells[i].sequence.store (i, std::memory_order_relaxed);
    }

    bool push (const T& value) noexcept
    {
        auto position = tail.load (std::memory_order_relaxed);
        for (;;)
        {
            auto& cell = cells[position & mask];
            const auto sequence = cell.sequence.load (std::memory_order_acquire);
            const auto lag = static_cast<std::intptr_t> (sequence) - static_cast<std::intptr_t> (position);
            if (lag == 0)
            {
                if (tail.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
                {
                    cell.value = value;
                    cell.sequence.store (position + 1, std::memory_order_release);
                    return true;
                }
            }
            else if (lag < 0)
            {
                dropped.fetch_add (1, std::memory_order_relaxed);
                return false;
            }
            else
            {
                position = tail.load (std::memory_order_relaxed);
            }
        }
    }

    // Consumer side only.
    bool pop (T& value) noexcept
    {
        const auto position = head.load (std::memory_order_relaxed);
        auto& cell = cells[position & mask];
        if (cell.sequence.load (std::memory_order_acquire) != position + 1)
            return false;
        value = cell.value;
        cell.sequence.store (position + Capacity, std::memory_order_release);
        head.store (position + 1, std::memory_order_relaxed);
        return true;
    }

    // Consumer side only: empties the queue of what has been pushed so far.
    void discardAll() noexcept
    {
        T ignored;
        while (pop (ignored))
        {
        }
    }

    std::uint32_t getDroppedCount() const noexcept { return dropped.load (std::memory_order_relaxed); }

private:
    static constexpr std::size_t mask = Capacity - 1;

    struct Cell
    {
        std::atomic<std::size_t> sequence{0};
        T value{};
    };

    std::array<Cell, Capacity> cells;
    std::atomic<std::size_t> tail{0};
    std::atomic<std::size_t> head{0};
    std::atomic<std::uint32_t> dropped{0};
};
