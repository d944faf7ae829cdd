#include "processor/MessageLoopTurns.h"

#include "tests/support/MessageLoopWaits.h"
#include "tests/support/ReadyDescriptor.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

TEST (MessageLoopTurns, EachRequestRunsTheWorkOnceInALaterTurn)
{
    int runs = 0;
    const MessageLoopTurns turns ([&] { ++runs; });

    turns.request();
    turns.request();
    EXPECT_EQ (runs, 0);
    ASSERT_TRUE (messageLoop::runUntil ([&] { return runs > 0; }));
    ASSERT_TRUE (messageLoop::deliverPosted (3));
    EXPECT_EQ (runs, 1);

    turns.request();
    ASSERT_TRUE (messageLoop::runUntil ([&] { return runs == 2; }));
}

// The loop's turn that calls a click's callback also holds the turns' callback when both were ready. The
// click may run a modal loop, and the turns may end inside it (a bank load that finishes while the
// "Load new" chooser is open): the outer turn then goes on to call what the turns left. It must find
// nothing freed, and run no work of turns that have gone.
TEST (MessageLoopTurns, TurnsThatEndInsideAModalLoopLeaveTheOuterTurnSound)
{
    struct Case
    {
        const char* name;
        // Whether the turns end by their own work in the nested loop, or from the click's callback.
        bool endByOwnWork;
    };
    for (const auto& c : {Case{"ended by the click", false}, Case{"ended by their own work", true}})
    {
        SCOPED_TRACE (c.name);
        int runsAfterEnd = 0;
        std::unique_ptr<MessageLoopTurns> turns;
        bool clicked = false;
        // Registered before the turns are made: a descriptor made later comes after it in the loop's turn.
        const ReadyDescriptor click (
            [&]
            {
                clicked = true;
                if (!c.endByOwnWork)
                    turns.reset();
                else
                    turns->request();
                runNestedLoop();
            });
        turns = std::make_unique<MessageLoopTurns> (
            [&]
            {
                if (turns == nullptr)
                    ++runsAfterEnd;
                if (c.endByOwnWork && clicked)
                    turns.reset();
            });

        click.raise();
        turns->request();
        ASSERT_TRUE (messageLoop::runUntil ([&] { return clicked; }));
        ASSERT_TRUE (messageLoop::deliverPosted (3));

        EXPECT_EQ (turns, nullptr);
        EXPECT_EQ (runsAfterEnd, 0);
    }
}

// A load asks for its next turn from inside the work of this one: that request waits for the next turn, and
// the loop reads every other ready descriptor (the window's connection) before it, as often as the work asks.
TEST (MessageLoopTurns, WorkThatAsksForAnotherTurnRunsInItAfterTheLoopHasCalledTheOthers)
{
    constexpr auto runs = 5;
    std::vector<int> windowCallsAtEachRun;
    const ReadyDescriptor* windowPointer = nullptr;
    // Ready again in every turn, as a window that keeps painting.
    const ReadyDescriptor window ([&] { windowPointer->raise(); });
    windowPointer = &window;
    std::unique_ptr<MessageLoopTurns> turns;
    turns = std::make_unique<MessageLoopTurns> (
        [&]
        {
            windowCallsAtEachRun.push_back (window.calls);
            if ((int) windowCallsAtEachRun.size() < runs)
                turns->request();
        });

    window.raise();
    turns->request();
    ASSERT_TRUE (messageLoop::runUntil ([&] { return (int) windowCallsAtEachRun.size() == runs; }));

    for (std::size_t run = 1; run < windowCallsAtEachRun.size(); ++run)
        EXPECT_LT (windowCallsAtEachRun[run - 1], windowCallsAtEachRun[run]) << "run " << run;
}

// A work that asks for another turn and then ends its owner (a load the user cancels from a modal loop the
// work runs) is not run again, though the loop inside that modal loop finds the request.
TEST (MessageLoopTurns, TheWorkOfTurnsEndedAfterTheyAskedIsNotRun)
{
    struct Case
    {
        const char* name;
        // Whether the turns end from inside their own work, or before the turn they asked for.
        bool fromOwnWork;
    };
    for (const auto& c : {Case{"from their own work", true}, Case{"before the turn", false}})
    {
        SCOPED_TRACE (c.name);
        int runs = 0;
        std::unique_ptr<MessageLoopTurns> turns;
        turns = std::make_unique<MessageLoopTurns> (
            [&]
            {
                if (++runs > 1)
                    return;
                turns->request();
                turns.reset();
                runNestedLoop();
            });

        turns->request();
        if (!c.fromOwnWork)
        {
            runs = 1;
            turns.reset();
        }
        ASSERT_TRUE (messageLoop::deliverPosted (3));
        ASSERT_TRUE (messageLoop::runUntil ([&] { return turns == nullptr; }));
        runNestedLoop();

        EXPECT_EQ (runs, 1);
    }
}
