#include "tests/support/RealtimeCounters.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace
{
// Kept where the compiler cannot see it unused, so that no allocation below is left out.
void* volatile kept = nullptr;
} // namespace

// What the audio thread may meet past operator new: the C allocator's calls, aligned ones included, and
// their frees, on that thread only.
TEST (RealtimeCounters, CountTheCallingThreadsAllocatorCallsAlignedOnesAndFreesIncluded)
{
    RealtimeCounts onTheThread, elsewhere;
    std::thread audio (
        [&]
        {
            const RealtimeCountingScope scope;
            kept = std::aligned_alloc (64, 256);
            std::free (kept);
            kept = std::malloc (100);
            kept = std::realloc (kept, 100'000);
            std::free (kept);
            onTheThread = scope.counts();
        });
    audio.join();
    // Handed over without an allocation or a lock, so that the counting thread itself makes none.
    std::atomic<int> step{0};
    std::thread other (
        [&]
        {
            while (step.load() == 0)
                std::this_thread::yield();
            std::free (std::malloc (32));
            step = 2;
        });
    {
        const RealtimeCountingScope scope;
        step = 1;
        while (step.load() != 2)
            std::this_thread::yield();
        elsewhere = scope.counts();
    }
    other.join();

    EXPECT_GE (onTheThread.allocations, 3);
    EXPECT_GE (onTheThread.frees, 2);
    EXPECT_EQ (elsewhere.allocations + elsewhere.frees, 0);
}
