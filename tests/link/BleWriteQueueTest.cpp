#include "link/BleWriteQueue.h"

#include <gtest/gtest.h>

namespace
{
BleWriteQueue::Write makeWrite (std::uint8_t value)
{
    BleWriteQueue::Write write;
    write.bytes = {value};
    return write;
}

std::uint8_t firstByte (const BleWriteQueue::Write* write)
{
    return write != nullptr ? write->bytes.front() : 0;
}
} // namespace

TEST (BleWriteQueueTest, WritesStartInOrderOneAtATime)
{
    BleWriteQueue queue;
    queue.push (makeWrite (1));
    queue.push (makeWrite (2));

    EXPECT_EQ (firstByte (queue.startNext (10)), 1);
    EXPECT_EQ (queue.startNext (11), nullptr);
    queue.push (makeWrite (3));
    EXPECT_EQ (queue.size(), 3u);

    const auto finished = queue.finish (10);
    ASSERT_TRUE (finished.has_value());
    EXPECT_EQ (finished->bytes, (std::vector<std::uint8_t>{1}));
    EXPECT_EQ (firstByte (queue.startNext (12)), 2);
    ASSERT_TRUE (queue.finish (12).has_value());
    EXPECT_EQ (firstByte (queue.startNext (13)), 3);
}

// A late answer to a write that was already retired must not retire the one after it.
TEST (BleWriteQueueTest, OnlyTheSerialInFlightFinishes)
{
    BleWriteQueue queue;
    queue.push (makeWrite (1));
    queue.push (makeWrite (2));
    queue.startNext (1);
    ASSERT_TRUE (queue.finish (1).has_value());
    queue.startNext (2);

    EXPECT_FALSE (queue.finish (1).has_value());
    EXPECT_FALSE (queue.isInFlight (1));
    EXPECT_TRUE (queue.isInFlight (2));
    EXPECT_EQ (queue.size(), 1u);
}

TEST (BleWriteQueueTest, AnEmptyQueueStartsNothingAndStaysReady)
{
    BleWriteQueue queue;
    EXPECT_EQ (queue.startNext (1), nullptr);
    EXPECT_FALSE (queue.isInFlight (1));
    EXPECT_FALSE (queue.finish (1).has_value());

    queue.push (makeWrite (7));
    EXPECT_EQ (firstByte (queue.startNext (2)), 7);
}
