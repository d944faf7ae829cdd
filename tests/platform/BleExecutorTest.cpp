#include "platform/ble/Executor.h"
#include "platform/ble/Subscription.h"
#include "tests/support/MessageLoopWaits.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

TEST (BleManualExecutor, RunsDueTasksInOrderIncludingTheOnesTheyPost)
{
    ble::ManualClock clock;
    ble::ManualExecutor executor (clock);
    std::vector<int> order;

    executor.postAfter (20, [&] { order.push_back (4); });
    executor.postAfter (10, [&] { order.push_back (3); });
    executor.post (
        [&]
        {
            order.push_back (1);
            executor.post ([&] { order.push_back (2); });
        });

    EXPECT_EQ (executor.runPending(), 2);
    EXPECT_EQ (order, (std::vector<int>{1, 2}));

    clock.advance (25);
    EXPECT_EQ (executor.runPending(), 2);
    EXPECT_EQ (order, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ (executor.getNumWaiting(), 0);
}

TEST (BleMessageThreadExecutor, RunsTasksOnTheMessageThread)
{
    ble::MessageThreadExecutor executor;
    bool posted = false;
    bool delayed = false;

    executor.post ([&] { posted = juce::MessageManager::getInstance()->isThisTheMessageThread(); });
    executor.postAfter (1, [&] { delayed = juce::MessageManager::getInstance()->isThisTheMessageThread(); });

    messageLoop::runUntil ([&] { return posted && delayed; });

    EXPECT_TRUE (posted);
    EXPECT_TRUE (delayed);
}

TEST (BleMessageThreadExecutor, DelayedTasksNotRunYetGoWithTheExecutor)
{
    const auto heldByTasks = std::make_shared<int> (0);
    auto ran = false;
    {
        ble::MessageThreadExecutor executor;
        executor.postAfter (1, [heldByTasks, &ran] { ran = true; });
        executor.postAfter (60 * 60 * 1000, [heldByTasks] {});
        ASSERT_TRUE (messageLoop::runUntil ([&] { return ran; }));
    }
    // The waiting task was dropped, not left to a timer that never fires before the program ends.
    EXPECT_EQ (heldByTasks.use_count(), 1);

    // Gone before its timer could even start.
    {
        ble::MessageThreadExecutor executor;
        executor.postAfter (1, [heldByTasks] {});
    }
    ASSERT_TRUE (messageLoop::deliverPosted());
    EXPECT_EQ (heldByTasks.use_count(), 1);
}

TEST (BleSubscription, RevokesOnceWhenResetMovedOrDestroyed)
{
    int revoked = 0;
    {
        ble::Subscription first ([&] { ++revoked; });
        ble::Subscription second (std::move (first));
        EXPECT_FALSE (first.isActive());
        EXPECT_TRUE (second.isActive());

        ble::Subscription third ([&] { revoked += 10; });
        third = std::move (second);
        EXPECT_EQ (revoked, 10);
    }
    EXPECT_EQ (revoked, 11);
}
