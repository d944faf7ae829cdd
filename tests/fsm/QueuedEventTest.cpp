#include "fsm/Machine.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace queue_test
{
struct journal
{
    std::vector<std::string> entries;
};

namespace ev
{
    struct start
    {
    };
    struct tick
    {
    };
    struct reset
    {
    };
    struct finish
    {
    };
    struct parcel
    {
        std::shared_ptr<int> token;
    };
} // namespace ev

inline auto note (const char* text)
{
    return [text] (journal& log) { log.entries.emplace_back (text); };
}

// Events queued as row actions and through a handle given to an action, on an unbounded queue.
struct relay
{
    using process_queue = fsm::unbounded_queue;

    struct waiting
    {
    };
    struct busy
    {
    };
    struct done
    {
    };

    auto table() const
    {
        return fsm::make_table (fsm::entry<waiting> (note ("enter waiting"), fsm::enqueue<ev::reset>{}),
                                fsm::internal<waiting, ev::reset> (note ("reset while waiting")),
                                fsm::transition<waiting, ev::start, busy> (
                                    note ("start"), fsm::enqueue<ev::tick>{}, fsm::enqueue<ev::reset>{}),
                                fsm::entry<busy> (note ("enter busy")),
                                fsm::internal<busy, ev::tick> (
                                    note ("tick"), [] (fsm::enqueue<ev::finish> raise, journal& log)
                                    { log.entries.emplace_back (raise() ? "queued finish" : "refused"); }),
                                fsm::internal<busy, ev::reset> (note ("reset")),
                                fsm::transition<busy, ev::finish, done> (note ("finish")),
                                fsm::entry<done> (note ("enter done")),
                                fsm::internal<done, ev::parcel> (
                                    [] (const ev::parcel& p, journal& log)
                                    { log.entries.push_back ("parcel " + std::to_string (*p.token)); }));
    }
};

TEST (ProcessQueue, QueuedEventsRunAfterTheEventThatQueuedThemInOrder)
{
    journal log;
    fsm::machine<relay> machine{log};

    EXPECT_EQ (log.entries, (std::vector<std::string>{"enter waiting", "reset while waiting"}));
    log.entries.clear();

    EXPECT_TRUE (machine.process_event (ev::start{}));

    // tick and reset were queued by start; finish was queued while draining and still ran in this call.
    EXPECT_EQ (log.entries, (std::vector<std::string>{"start", "enter busy", "tick", "queued finish", "reset",
                                                      "finish", "enter done"}));
    EXPECT_TRUE (machine.in_state<relay::done>());
}

TEST (ProcessQueue, ResultReflectsOnlyTheEventPassedIn)
{
    journal log;
    fsm::machine<relay> machine{log};
    log.entries.clear();

    EXPECT_TRUE (machine.enqueue (ev::start{}));
    EXPECT_TRUE (log.entries.empty());

    EXPECT_FALSE (machine.process_event (ev::finish{}));
    EXPECT_TRUE (machine.in_state<relay::done>());
}

TEST (ProcessQueue, QueuedValuesAreDestroyedWhenHandledOrWhenTheMachineGoes)
{
    auto token = std::make_shared<int> (7);
    journal log;

    {
        fsm::machine<relay> machine{log};
        machine.process_event (ev::start{});
        log.entries.clear();

        ASSERT_TRUE (machine.enqueue (ev::parcel{token}));
        EXPECT_EQ (token.use_count(), 2);
        machine.drain_queue();
        EXPECT_EQ (log.entries, (std::vector<std::string>{"parcel 7"}));
        EXPECT_EQ (token.use_count(), 1);

        ASSERT_TRUE (machine.enqueue (ev::parcel{token}));
        ASSERT_TRUE (machine.enqueue (ev::parcel{token}));
        EXPECT_EQ (token.use_count(), 3);
    }

    EXPECT_EQ (token.use_count(), 1);
}

//==============================================================================
struct loopback_owner
{
    std::function<void()> poke;
};

// A queued event whose action drives the machine again: the nested call drains the rest of the queue,
// and the record being handled is not met a second time.
struct loopback
{
    using process_queue = fsm::unbounded_queue;

    struct idle
    {
    };

    auto table() const
    {
        return fsm::make_table (
            fsm::internal<idle, ev::start> (fsm::enqueue<ev::tick>{}, fsm::enqueue<ev::reset>{}),
            fsm::internal<idle, ev::tick> (note ("tick"), [] (loopback_owner& owner) { owner.poke(); }),
            fsm::internal<idle, ev::finish> (note ("finish")),
            fsm::internal<idle, ev::reset> (note ("reset")));
    }
};

TEST (ProcessQueue, NestedCallWhileDrainingHandlesEachQueuedEventOnce)
{
    journal log;
    loopback_owner owner;
    fsm::machine<loopback> machine{log, owner};
    owner.poke = [&] { machine.process_event (ev::finish{}); };

    EXPECT_TRUE (machine.process_event (ev::start{}));
    EXPECT_EQ (log.entries, (std::vector<std::string>{"tick", "finish", "reset"}));
}

//==============================================================================
struct burst_counts
{
    int requested = 0;
    int accepted = 0;
    int handled = 0;
};

// One action raises a burst of ticks into a ring of three records.
struct burst
{
    using process_queue = fsm::ring_queue<3>;

    struct idle
    {
    };

    auto table() const
    {
        return fsm::make_table (
            fsm::internal<idle, ev::start> (
                [] (fsm::enqueue<ev::tick> raise, burst_counts& counts)
                {
                    for (int i = 0; i < counts.requested; ++i)
                        counts.accepted += raise() ? 1 : 0;
                }),
            fsm::internal<idle, ev::tick> ([] (burst_counts& counts) { ++counts.handled; }));
    }
};

TEST (ProcessQueue, RingRefusesWhatDoesNotFitAndWrapsAround)
{
    struct burst_case
    {
        const char* name;
        int requested;
        int bursts;
        int accepted;
        int handled;
    };

    const burst_case cases[]{
        {"fewer than the capacity", 2, 1, 2, 2},
        {"exactly the capacity", 3, 1, 3, 3},
        {"beyond the capacity: the surplus is refused", 5, 1, 3, 3},
        {"bursts that wrap the indices past the end", 2, 4, 8, 8},
        {"full bursts after the ring wrapped", 4, 3, 9, 9},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        burst_counts counts;
        counts.requested = c.requested;
        fsm::machine<burst> machine{counts};

        for (int i = 0; i < c.bursts; ++i)
            EXPECT_TRUE (machine.process_event (ev::start{}));

        EXPECT_EQ (counts.accepted, c.accepted);
        EXPECT_EQ (counts.handled, c.handled);
    }
}

TEST (ProcessQueue, OwnerQueuedEventsWaitForTheDrain)
{
    burst_counts counts;
    fsm::machine<burst> machine{counts};

    EXPECT_TRUE (machine.enqueue (ev::tick{}));
    EXPECT_TRUE (machine.enqueue (ev::tick{}));
    EXPECT_TRUE (machine.enqueue (ev::tick{}));
    EXPECT_FALSE (machine.enqueue (ev::tick{}));
    EXPECT_EQ (counts.handled, 0);

    machine.drain_queue();
    EXPECT_EQ (counts.handled, 3);
}
} // namespace queue_test
