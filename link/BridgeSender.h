#pragma once

#include "fsm/Machine.h"

namespace fsm
{
// Streams the packet link's queued bytes to the controller in chunks, with a window of writes in
// flight. A failed write is retired like a completed one: the adapter has already queued the chunks
// behind it, so resending it would put its bytes out of order.
struct bridge_sender
{
    using process_queue = ring_queue<16>;

    // What the machine reads and changes of the link that owns it.
    class owner
    {
    public:
        enum class chunk
        {
            written,
            nothingUnsent,
            windowFull
        };

        virtual bool hasUnsent() const noexcept = 0;
        // The oldest chunk in flight is all that is queued.
        virtual bool completesQueue() const noexcept = 0;
        virtual bool hasInFlight() const noexcept = 0;
        virtual chunk sendChunk() noexcept = 0;
        // Retires the oldest chunk in flight, if any, with its bytes.
        virtual void consume() noexcept = 0;

    protected:
        ~owner() = default;
    };

    struct idle
    {
    };
    struct sending
    {
    };
    struct stalled
    {
    };

    struct send_next
    {
    };
    struct window_full
    {
    };
    struct write_done
    {
        int count = 1;
    };
    struct write_failed
    {
    };

    auto table() const
    {
        const auto sendChunk = [] (owner& link, enqueue<send_next> next, enqueue<window_full> full)
        {
            switch (link.sendChunk())
            {
                case owner::chunk::written:
                    next();
                    break;
                case owner::chunk::windowFull:
                    full();
                    break;
                case owner::chunk::nothingUnsent:
                    break;
            }
        };
        const auto consume = [] (owner& link) { link.consume(); };
        const auto hasUnsent = guard ([] (const owner& link) { return link.hasUnsent(); });
        const auto completesQueue = guard ([] (const owner& link) { return link.completesQueue(); });
        const auto hasInFlight = guard ([] (const owner& link) { return link.hasInFlight(); });

        return make_table (transition<idle, send_next, sending> (sendChunk),
                           internal<sending, send_next> (hasUnsent, sendChunk),
                           transition<sending, window_full, stalled>(),
                           transition<sending, write_done, idle> (completesQueue, consume),
                           internal<sending, write_done> (hasInFlight, consume),
                           internal<sending, write_done> (consume, sendChunk),
                           transition<stalled, write_done, sending> (consume, sendChunk),
                           transition<sending, write_failed, idle> (completesQueue, consume),
                           internal<sending, write_failed> (hasInFlight, consume),
                           transition<stalled, write_failed, sending> (consume, sendChunk));
    }
};
} // namespace fsm
