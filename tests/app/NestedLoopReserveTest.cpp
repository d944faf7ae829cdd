#include "app/NestedLoopReserve.h"

#include "tests/support/MessageLoopWaits.h"
#include "tests/support/ReadyDescriptor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

// A click runs a modal loop while another descriptor is ready after it in the same turn of the loop; inside,
// many descriptors get ready at once (the window's connection, its queued events, the turns of a load, the
// key listener's). The outer turn then goes on to the descriptor after the click, which must still be
// called as it was gathered.
TEST (NestedLoopReserve, AModalLoopWithManyDescriptorsReadyLeavesTheOuterTurnSound)
{
    const NestedLoopReserve reserve;
    // The reserve's own turn, which grows the loop's list.
    ASSERT_TRUE (messageLoop::deliverPosted());

    // The program's own descriptors (the window's connection, its queued events, the turns, the key listener,
    // the termination signals, the message queue) and as many again for a plug-in's, all ready at once: with
    // the two of the outer turn, more than a list grown by a few descriptors holds.
    constexpr int readyInsideModalLoop = 13;
    std::vector<std::unique_ptr<ReadyDescriptor>> insideModalLoop;
    for (int index = 0; index < readyInsideModalLoop; ++index)
        insideModalLoop.push_back (std::make_unique<ReadyDescriptor>());
    const ReadyDescriptor click (
        [&]
        {
            for (const auto& descriptor : insideModalLoop)
                descriptor->raise();
            runNestedLoop();
        });
    const ReadyDescriptor afterClick;

    click.raise();
    afterClick.raise();
    ASSERT_TRUE (messageLoop::runUntil ([&] { return click.calls > 0; }));
    ASSERT_TRUE (messageLoop::deliverPosted (3));

    EXPECT_EQ (afterClick.calls, 1);
    EXPECT_TRUE (std::all_of (insideModalLoop.begin(), insideModalLoop.end(),
                              [] (const auto& descriptor) { return descriptor->calls == 1; }));
}
