#include "platform/memory/PluginHeap.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace
{
// What a plug-in and its window leave behind, many blocks of mixed sizes, and what they build and drop
// while they are made.
struct MadeBlocks
{
    std::vector<void*> living;
};

MadeBlocks makeAPlugin (PluginHeap& heap)
{
    const PluginHeap::Scope scope (heap);
    MadeBlocks made;
    for (int k = 0; k < 600; ++k)
    {
        const auto bytes = std::size_t (16 + (k * 37) % 700);
        auto* block = heap.allocate (bytes);
        EXPECT_NE (block, nullptr);
        std::memset (block, 0x5A, bytes);
        made.living.push_back (block);
        // A temporary, dropped at once.
        auto* temporary = heap.allocate (4000);
        std::memset (temporary, 0x11, 4000);
        heap.release (temporary);
    }
    return made;
}

// The pages of the range that the system holds in memory.
std::size_t residentPages (const void* start, std::size_t bytes)
{
    const auto page = (std::size_t) sysconf (_SC_PAGESIZE);
    auto* first = reinterpret_cast<void*> (reinterpret_cast<std::uintptr_t> (start) / page * page);
    std::vector<unsigned char> pages (bytes / page + 2);
    if (mincore (first, pages.size() * page, pages.data()) != 0)
        return 0;
    std::size_t resident = 0;
    for (auto flags : pages)
        resident += flags & 1u;
    return resident;
}

class PluginHeapTest : public ::testing::Test
{
protected:
    std::unique_ptr<PluginHeap> heap = std::make_unique<PluginHeap> (64, 0);
};
} // namespace

TEST_F (PluginHeapTest, GivesOnlyInsideAScopeAndOnlyBlocksUpToItsLimit)
{
    EXPECT_EQ (heap->allocate (64), nullptr);
    {
        const PluginHeap::Scope scope (*heap);
        auto* block = heap->allocate (64);
        ASSERT_NE (block, nullptr);
        EXPECT_TRUE (heap->owns (block));
        EXPECT_EQ (heap->allocate (PluginHeap::largestBlock + 1), nullptr);

        // Another heap's scope does not hand out this heap's blocks.
        PluginHeap other (4, 0);
        const PluginHeap::Scope inner (other);
        EXPECT_EQ (heap->allocate (64), nullptr);
        auto* otherBlock = other.allocate (64);
        EXPECT_TRUE (other.owns (otherBlock));
        EXPECT_FALSE (heap->owns (otherBlock));
        other.release (otherBlock);
        heap->release (block);
    }
    int onTheStack = 0;
    EXPECT_FALSE (heap->owns (&onTheStack));
}

TEST_F (PluginHeapTest, BlocksAreAlignedAndHoldWhatWasAsked)
{
    const PluginHeap::Scope scope (*heap);
    for (const std::size_t bytes : {0, 1, 15, 16, 17, 100, 128, 129, 1000, 4096, 40000, 65536})
    {
        auto* block = heap->allocate (bytes);
        ASSERT_NE (block, nullptr) << bytes;
        EXPECT_EQ (reinterpret_cast<std::uintptr_t> (block) % PluginHeap::alignment, 0u) << bytes;
        EXPECT_GE (heap->usableSize (block), bytes) << bytes;
        // At most an eighth more than asked.
        EXPECT_LE (heap->usableSize (block), std::max<std::size_t> (16, bytes + bytes / 8 + 16)) << bytes;
        std::memset (block, 0xEE, heap->usableSize (block));
    }
}

TEST_F (PluginHeapTest, APluginsMemoryGoesBackWithItsLastBlockFromAnyThread)
{
    auto first = makeAPlugin (*heap);
    auto second = makeAPlugin (*heap);
    const auto chunksOfTwo = heap->chunksInUse();
    ASSERT_GT (chunksOfTwo, 0u);
    const auto* firstStart = first.living.front();
    ASSERT_GT (residentPages (firstStart, PluginHeap::chunkBytes / 2), 0u);

    // The first goes, on a thread of its own, but for one block: its memory stays, the block intact.
    auto* lastOfFirst = first.living.back();
    first.living.pop_back();
    std::thread ([&] {
        for (auto* block : first.living)
            heap->release (block);
    }).join();
    heap->dropKeptBlocks();
    EXPECT_EQ (heap->chunksInUse(), chunksOfTwo);
    EXPECT_EQ (static_cast<const unsigned char*> (lastOfFirst)[0], 0x5A);

    heap->release (lastOfFirst);
    EXPECT_LT (heap->chunksInUse(), chunksOfTwo);
    EXPECT_EQ (residentPages (firstStart, PluginHeap::chunkBytes / 2), 0u);

    for (auto* block : second.living)
        heap->release (block);
    EXPECT_EQ (heap->chunksInUse(), 0u);
}

TEST_F (PluginHeapTest, WhatAScopeDropsServesTheNextBlocksWhatOthersDropGoesBack)
{
    void* dropped = nullptr;
    {
        const PluginHeap::Scope scope (*heap);
        dropped = heap->allocate (300);
        heap->release (dropped);
        // The same size again takes the same place; the next plug-in's scope too.
        EXPECT_EQ (heap->allocate (300), dropped);
        heap->release (dropped);
    }
    {
        const PluginHeap::Scope scope (*heap);
        EXPECT_EQ (heap->allocate (290), dropped);
        heap->release (dropped);
    }
    // Kept, it holds its chunk until let go.
    EXPECT_EQ (heap->chunksInUse(), 1u);
    heap->dropKeptBlocks();
    EXPECT_EQ (heap->chunksInUse(), 0u);

    // A block freed outside any scope is not kept: its chunk goes back at once.
    void* block = nullptr;
    {
        const PluginHeap::Scope scope (*heap);
        block = heap->allocate (300);
    }
    const auto before = heap->chunksInUse();
    heap->release (block);
    EXPECT_EQ (heap->chunksInUse(), before - 1);
}

TEST_F (PluginHeapTest, AFullHeapRefusesAndGivesAgainOnceMemoryWentBack)
{
    PluginHeap small (2, 0);
    std::vector<void*> blocks;
    {
        const PluginHeap::Scope scope (small);
        while (auto* block = small.allocate (PluginHeap::largestBlock))
            blocks.push_back (block);
        EXPECT_FALSE (blocks.empty());
        EXPECT_EQ (small.chunksInUse(), 2u);
    }
    for (auto* block : blocks)
        small.release (block);
    EXPECT_EQ (small.chunksInUse(), 0u);

    const PluginHeap::Scope scope (small);
    auto* again = small.allocate (100);
    EXPECT_NE (again, nullptr);
    small.release (again);
}

TEST_F (PluginHeapTest, AFewChunksGivenBackStayWarmForTheNextAndTheRestGoBack)
{
    PluginHeap warm (8, 1);
    std::vector<void*> blocks;
    {
        const PluginHeap::Scope scope (warm);
        while (warm.chunksInUse() < 3)
        {
            blocks.push_back (warm.allocate (PluginHeap::largestBlock));
            std::memset (blocks.back(), 1, PluginHeap::largestBlock);
        }
    }
    const auto* first = blocks.front();
    const auto* last = blocks.back();
    for (auto* block : blocks)
        warm.release (block);
    EXPECT_EQ (warm.chunksInUse(), 0u);

    // The first chunk back stays in memory, the others are emptied.
    const auto page = (std::size_t) sysconf (_SC_PAGESIZE);
    EXPECT_GE (residentPages (first, PluginHeap::largestBlock), PluginHeap::largestBlock / page);
    EXPECT_EQ (residentPages (last, PluginHeap::largestBlock), 0u);

    const PluginHeap::Scope scope (warm);
    auto* again = warm.allocate (PluginHeap::largestBlock);
    EXPECT_EQ (again, first);
    warm.release (again);
}

TEST_F (PluginHeapTest, AnotherHeapsScopeInBetweenKeepsEachHeapsBlocksApart)
{
    PluginHeap other (4, 0);
    const PluginHeap::Scope outer (*heap);
    auto* dropped = heap->allocate (300);
    {
        const PluginHeap::Scope inner (other);
        auto* otherBlock = other.allocate (300);
        other.release (otherBlock);
    }
    // The other heap's kept block is never handed out by this one.
    auto* block = heap->allocate (300);
    EXPECT_TRUE (heap->owns (block));
    heap->release (block);
    heap->release (dropped);
}
