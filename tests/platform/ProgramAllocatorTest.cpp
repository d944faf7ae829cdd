// The program's malloc and its kin, as the program links them: in a program of their own, built without
// the sanitizers, which would replace them.
#include "platform/memory/PluginHeap.h"
#include "platform/memory/ProgramAllocator.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Keeps the optimiser from pairing a malloc with its free and dropping both.
void* volatile sink = nullptr;

void* allocateThrough (void* (*allocate) (std::size_t), std::size_t bytes)
{
    sink = allocate (bytes);
    return sink;
}

std::atomic<int> observed{0};
} // namespace

TEST (ProgramAllocator, AScopesBlocksComeFromThePluginHeapAndOthersFromTheLibrary)
{
    auto& heap = PluginHeap::shared();
    auto* outside = allocateThrough (std::malloc, 100);
    EXPECT_FALSE (heap.owns (outside));

    void* inside = nullptr;
    char* copied = nullptr;
    std::string* text = nullptr;
    {
        const PluginHeap::Scope scope (heap);
        inside = allocateThrough (std::malloc, 100);
        // The library's own functions allocate through the program's malloc too.
        copied = strdup ("a name the library copied");
        text = new std::string (200, 'x');
    }
    EXPECT_TRUE (heap.owns (inside));
    EXPECT_TRUE (heap.owns (copied));
    EXPECT_TRUE (heap.owns (text));
    EXPECT_TRUE (heap.owns (text->data()));
    EXPECT_GE (malloc_usable_size (inside), 100u);
    EXPECT_GE (malloc_usable_size (outside), 100u);

    // Freed on another thread, as a window's parts may be.
    std::thread ([&] {
        std::free (inside);
        std::free (copied);
        delete text;
    }).join();
    std::free (outside);
    heap.dropKeptBlocks();
    EXPECT_EQ (heap.chunksInUse(), 0u);
}

TEST (ProgramAllocator, ResizedAndZeroedBlocksKeepTheirContents)
{
    auto& heap = PluginHeap::shared();
    unsigned char* grown = nullptr;
    unsigned char* zeroed = nullptr;
    {
        const PluginHeap::Scope scope (heap);
        grown = static_cast<unsigned char*> (std::malloc (40));
        for (int k = 0; k < 40; ++k)
            grown[k] = (unsigned char) k;
        // Grown within the heap, then past what the heap holds.
        grown = static_cast<unsigned char*> (std::realloc (grown, 3000));
        EXPECT_TRUE (heap.owns (grown));

        // Written and freed through a volatile view, which the optimiser cannot drop.
        auto* dirty = static_cast<volatile unsigned char*> (allocateThrough (std::malloc, 512));
        for (int k = 0; k < 512; ++k)
            dirty[k] = 0xFF;
        std::free (const_cast<unsigned char*> (dirty));
        zeroed = static_cast<unsigned char*> (std::calloc (64, 8));
        EXPECT_TRUE (heap.owns (zeroed));
    }
    const volatile unsigned char* zeroedView = zeroed;
    for (int k = 0; k < 512; ++k)
        ASSERT_EQ (zeroedView[k], 0) << k;

    // Grown outside the scope, it moves to the library's heap.
    grown = static_cast<unsigned char*> (std::realloc (grown, 100000));
    ASSERT_NE (grown, nullptr);
    EXPECT_FALSE (heap.owns (grown));
    for (int k = 0; k < 40; ++k)
        ASSERT_EQ (grown[k], k);

    errno = 0;
    const volatile std::size_t tooMany = SIZE_MAX / 2;
    EXPECT_EQ (reallocarray (nullptr, tooMany, 4), nullptr);
    EXPECT_EQ (errno, ENOMEM);

    std::free (grown);
    std::free (zeroed);
    heap.dropKeptBlocks();
    EXPECT_EQ (heap.chunksInUse(), 0u);
}

TEST (ProgramAllocator, TellsItsObserverOfEveryAllocation)
{
    program_allocator::observeAllocations ([]() noexcept { ++observed; });
    auto* block = allocateThrough (std::malloc, 10);
    block = std::realloc (block, 20);
    sink = block;
    auto* zeroed = allocateThrough ([] (std::size_t bytes) { return std::calloc (2, bytes / 2); }, 4);
    program_allocator::observeAllocations (nullptr);
    EXPECT_EQ (observed.load(), 3);
    std::free (block);
    std::free (zeroed);
}
