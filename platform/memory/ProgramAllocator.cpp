// The C library lets a program replace malloc, free, calloc and realloc, and then calls the program's
// from its own functions too. Every block is freed, resized and measured by whoever made it, whichever
// library frees it. The sanitizers replace these functions themselves: their builds keep the library's.

#include "platform/memory/ProgramAllocator.h"
#include "platform/memory/PluginHeap.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

extern "C"
{
void* __libc_malloc (std::size_t bytes);
void __libc_free (void* block);
void* __libc_calloc (std::size_t count, std::size_t bytes);
void* __libc_realloc (void* block, std::size_t bytes);
}

namespace
{
std::atomic<program_allocator::Observer> allocationObserver{nullptr};

void observeAllocation() noexcept
{
    if (auto* observer = allocationObserver.load (std::memory_order_relaxed))
        observer();
}

void* allocateBlock (std::size_t bytes) noexcept
{
    if (auto* block = PluginHeap::shared().allocate (bytes))
        return block;
    return __libc_malloc (bytes);
}

// The C library exports its own measure only under the name replaced here.
std::size_t libraryUsableSize (void* block) noexcept
{
    using Measure = std::size_t (*) (void*);
    static std::atomic<Measure> measure{nullptr};
    auto found = measure.load (std::memory_order_acquire);
    if (found == nullptr)
    {
        found = reinterpret_cast<Measure> (dlsym (RTLD_NEXT, "malloc_usable_size"));
        measure.store (found, std::memory_order_release);
    }
    return found != nullptr ? found (block) : 0;
}
} // namespace

void program_allocator::observeAllocations (Observer observer) noexcept
{
    allocationObserver.store (observer);
}

extern "C"
{
void* malloc (std::size_t bytes) noexcept
{
    observeAllocation();
    return allocateBlock (bytes);
}

void free (void* block) noexcept
{
    auto& heap = PluginHeap::shared();
    if (heap.owns (block))
        heap.release (block);
    else
        __libc_free (block);
}

void* calloc (std::size_t count, std::size_t bytes) noexcept
{
    observeAllocation();
    std::size_t total = 0;
    if (__builtin_mul_overflow (count, bytes, &total))
        return __libc_calloc (count, bytes);
    if (auto* block = PluginHeap::shared().allocate (total))
        return std::memset (block, 0, total);
    return __libc_calloc (count, bytes);
}

void* realloc (void* block, std::size_t bytes) noexcept
{
    observeAllocation();
    auto& heap = PluginHeap::shared();
    if (!heap.owns (block))
        return block == nullptr ? allocateBlock (bytes) : __libc_realloc (block, bytes);

    // A plug-in's block grown outside its scope moves to the library's heap.
    const auto size = heap.usableSize (block);
    if (bytes == 0)
    {
        heap.release (block);
        return nullptr;
    }
    if (bytes <= size)
        return block;
    auto* moved = allocateBlock (bytes);
    if (moved == nullptr)
        return nullptr;
    std::memcpy (moved, block, std::min (size, bytes));
    heap.release (block);
    return moved;
}

void* reallocarray (void* block, std::size_t count, std::size_t bytes) noexcept
{
    std::size_t total = 0;
    if (__builtin_mul_overflow (count, bytes, &total))
    {
        errno = ENOMEM;
        return nullptr;
    }
    return realloc (block, total);
}

std::size_t malloc_usable_size (void* block) noexcept
{
    if (block == nullptr)
        return 0;
    auto& heap = PluginHeap::shared();
    return heap.owns (block) ? heap.usableSize (block) : libraryUsableSize (block);
}
}
