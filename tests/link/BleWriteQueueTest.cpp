#include "link/BleWriteQueue.h"

#include <gtest/gtest.h>

namespace
{
const juce::Uuid stream ("8ec90002-f315-4f60-9fb8-838830daea50");
const juce::Uuid requests ("8ec90001-f315-4f60-9fb8-838830daea50");

BleWriteQueue::Write makeWrite (std::uint8_t value, const juce::Uuid& characteristic = {},
                                std::uint64_t sequence = 0)
{
    BleWriteQueue::Write write;
    write.bytes = {value};
    write.characteristicUuid = characteristic;
    write.sequence = sequence;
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

// Dropping a characteristic's writes up to a point takes those not started and turns away one of them
// that comes later; the write in flight, other characteristics and later writes stay.
TEST (BleWriteQueueTest, DroppedWritesOfACharacteristicNeverStart)
{
    BleWriteQueue queue;
    queue.push (makeWrite (1, stream, 1));
    queue.push (makeWrite (2, stream, 2));
    queue.push (makeWrite (3, requests, 3));
    queue.push (makeWrite (4, stream, 4));
    queue.startNext (1);

    queue.dropUnsent (stream, 5);
    EXPECT_FALSE (queue.push (makeWrite (5, stream, 5)));
    EXPECT_TRUE (queue.push (makeWrite (6, stream, 6)));

    std::vector<std::uint8_t> started{1};
    ASSERT_TRUE (queue.finish (1).has_value());
    for (std::uint64_t serial = 2; auto* write = queue.startNext (serial); ++serial)
    {
        started.push_back (firstByte (write));
        queue.finish (serial);
    }

    EXPECT_EQ (started, (std::vector<std::uint8_t>{1, 3, 6}));
}
