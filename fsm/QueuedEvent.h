#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <new>
#include <type_traits>
#include <utility>

namespace fsm
{
// One event waiting on a machine's process queue: the value lives inside the record, so queueing
// allocates nothing per event. The index selects the entry of the machine's queue dispatch table.
template <typename... Events>
class queued_event
{
public:
    queued_event() noexcept = default;
    ~queued_event() { reset(); }

    queued_event (const queued_event&) = delete;
    queued_event& operator= (const queued_event&) = delete;

    template <typename Event>
    void store (std::int32_t eventIndex, const Event& event) noexcept
    {
        static_assert ((std::is_same_v<Event, Events> || ...), "the record has no room for this event");

        reset();
        ::new (static_cast<void*> (storage)) Event (event);
        index = eventIndex;
        destroy = [] (void* value) noexcept { std::launder (static_cast<Event*> (value))->~Event(); };
        move = [] (void* to, void* from) noexcept
        { ::new (to) Event (std::move (*std::launder (static_cast<Event*> (from)))); };
    }

    // Moves the other record's value in and leaves the other record empty.
    void take (queued_event& other) noexcept
    {
        reset();

        if (other.destroy == nullptr)
            return;

        other.move (storage, other.storage);
        index = other.index;
        destroy = other.destroy;
        move = other.move;
        other.reset();
    }

    void reset() noexcept
    {
        if (destroy != nullptr)
            destroy (storage);

        destroy = nullptr;
        move = nullptr;
        index = -1;
    }

    std::int32_t event_index() const noexcept { return index; }
    void* value() noexcept { return storage; }

private:
    alignas (Events...) std::byte storage[std::max ({sizeof (Events)...})];
    std::int32_t index = -1;
    void (*destroy) (void*) noexcept = nullptr;
    void (*move) (void*, void*) noexcept = nullptr;
};

namespace detail
{
    template <typename Record>
    class deque_storage
    {
    public:
        Record* push() { return &records.emplace_back(); }
        bool empty() const noexcept { return records.empty(); }
        Record& front() noexcept { return records.front(); }
        void pop() noexcept { records.pop_front(); }
        std::size_t size() const noexcept { return records.size(); }

    private:
        std::deque<Record> records;
    };

    template <typename Record, std::size_t Capacity>
    class ring_storage
    {
    public:
        // A full ring refuses the record rather than overwrite one still waiting.
        Record* push() noexcept
        {
            if (count == Capacity)
                return nullptr;

            auto& record = records[write];
            write = (write + 1) % Capacity;
            ++count;
            return &record;
        }

        bool empty() const noexcept { return count == 0; }
        Record& front() noexcept { return records[read]; }

        void pop() noexcept
        {
            records[read].reset();
            read = (read + 1) % Capacity;
            --count;
        }

        std::size_t size() const noexcept { return count; }

    private:
        std::array<Record, Capacity> records;
        std::size_t write = 0;
        std::size_t read = 0;
        std::size_t count = 0;
    };
} // namespace detail

// Process-queue forms a machine definition picks with `using process_queue = ...;`.
struct unbounded_queue
{
    template <typename Record>
    using storage = detail::deque_storage<Record>;
};

template <std::size_t Capacity>
struct ring_queue
{
    static_assert (Capacity > 0);

    template <typename Record>
    using storage = detail::ring_storage<Record, Capacity>;
};
} // namespace fsm
