#include "platform/memory/PluginHeap.h"

#include <sys/mman.h>

#include <bit>
#include <new>
#include <utility>

namespace
{
// The thread's innermost scope. Initial-exec: read inside malloc, where a lazily made thread-local
// block would have to be allocated first.
__attribute__ ((tls_model ("initial-exec"))) thread_local PluginHeap::Scope* activeScope = nullptr;

// The program's heap: a range of 4 GiB of addresses, which costs nothing until written, and 4 MiB of
// warm chunks. It is never destroyed: blocks may still be freed by whatever runs after the program's
// statics are gone.
union SharedHeap
{
    constexpr SharedHeap()
        : heap (16384, 16)
    {
    }
    ~SharedHeap() {}
    PluginHeap heap;
};
constinit SharedHeap sharedHeap;

constexpr std::size_t roundUp (std::size_t bytes, std::size_t step) noexcept
{
    return (bytes + step - 1) / step * step;
}

// Sizes up to 128 bytes in steps of 16, then eight sizes to each doubling, so that a freed block serves
// every later request of its class and wastes at most an eighth.
struct SizeClass
{
    std::size_t index;
    std::size_t size;
};

constexpr SizeClass sizeClassOf (std::size_t bytes) noexcept
{
    if (bytes <= 128)
    {
        const auto steps = bytes == 0 ? 1 : (bytes + 15) / 16;
        return {steps - 1, steps * 16};
    }
    const auto power = (std::size_t) std::bit_width (bytes - 1) - 1;
    const auto step = std::size_t{1} << (power - 3);
    const auto size = roundUp (bytes, step);
    return {8 + (power - 7) * 8 + size / step - 9, size};
}

static_assert (sizeClassOf (1).size == 16 && sizeClassOf (128).index == 7);
static_assert (sizeClassOf (129).size == 144 && sizeClassOf (129).index == 8);
static_assert (sizeClassOf (256).size == 256 && sizeClassOf (256).index == 15);
static_assert (sizeClassOf (257).size == 288 && sizeClassOf (257).index == 16);
static_assert (sizeClassOf (PluginHeap::largestBlock).size == PluginHeap::largestBlock);

// Before every block: its class.
struct BlockHeader
{
    std::size_t size;
    std::size_t sizeClass;
};
static_assert (sizeof (BlockHeader) == PluginHeap::alignment);

constexpr std::size_t firstBlockOffset = 64;
} // namespace

// At the start of every chunk. `holds` counts the chunk's living blocks, those kept for reuse, and one
// while its scope lives: whoever drops the last hold gives the chunk back. `kept` is touched only by the
// thread whose blocks it keeps.
struct PluginHeap::ChunkHeader
{
    std::atomic<std::size_t> holds;
    std::atomic<const KeptBlocks*> keeper;
    std::size_t kept;
};

// A thread's freed blocks, by size class, each linked through its own first bytes.
struct PluginHeap::KeptBlocks
{
    struct Block
    {
        Block* next;
    };

    PluginHeap* heap;
    std::array<Block*, sizeClasses> bySize;
    std::size_t bytes;
};

constinit thread_local PluginHeap::KeptBlocks PluginHeap::threadKept{};

PluginHeap::~PluginHeap()
{
    if (threadKept.heap == this)
        threadKept = {};
    if (auto* start = base.load())
        munmap (start, capacity * chunkBytes);
}

PluginHeap& PluginHeap::shared() noexcept
{
    return sharedHeap.heap;
}

PluginHeap::Scope::Scope (PluginHeap& heapToUse) noexcept
    : heap (heapToUse)
    , outer (activeScope)
{
    activeScope = this;
    // The thread keeps blocks for one heap at a time.
    if (threadKept.heap != &heap)
    {
        if (threadKept.heap != nullptr)
            threadKept.heap->dropKept (threadKept);
        threadKept.heap = &heap;
    }
}

PluginHeap::Scope::~Scope()
{
    activeScope = outer;
    for (std::size_t k = 0; k < chunkCount; ++k)
        heap.dropHolds (chunks[k], 1);
    if (threadKept.bytes > mostKeptBytes)
        heap.dropKept (threadKept);
}

void* PluginHeap::allocate (std::size_t bytes) noexcept
{
    auto* scope = activeScope;
    if (scope == nullptr || &scope->heap != this || bytes > largestBlock)
        return nullptr;

    static_assert (sizeClasses == sizeClassOf (largestBlock).index + 1);
    const auto sizeClass = sizeClassOf (bytes);
    if (auto* reused = threadKept.heap == this ? threadKept.bySize[sizeClass.index] : nullptr)
    {
        threadKept.bySize[sizeClass.index] = reused->next;
        threadKept.bytes -= sizeClass.size;
        --reinterpret_cast<ChunkHeader*> (chunkOf (reused))->kept;
        return reused;
    }

    const auto needed = sizeof (BlockHeader) + sizeClass.size;
    if (scope->chunkCount == 0 || scope->used + needed > chunkBytes)
    {
        if (scope->chunkCount == Scope::mostChunks)
            return nullptr;
        auto* fresh = takeChunk();
        if (fresh == nullptr)
            return nullptr;
        scope->chunks[scope->chunkCount++] = fresh;
        scope->used = firstBlockOffset;
    }

    auto* chunk = scope->chunks[scope->chunkCount - 1];
    auto* header = chunk + scope->used;
    scope->used += needed;
    reinterpret_cast<ChunkHeader*> (chunk)->holds.fetch_add (1, std::memory_order_relaxed);
    ::new (header) BlockHeader{sizeClass.size, sizeClass.index};
    return header + sizeof (BlockHeader);
}

bool PluginHeap::owns (const void* block) const noexcept
{
    const auto* address = static_cast<const std::byte*> (block);
    return address >= base.load (std::memory_order_relaxed) && address < end.load (std::memory_order_relaxed);
}

void PluginHeap::release (void* block) noexcept
{
    auto* chunk = chunkOf (block);
    auto& header = *reinterpret_cast<ChunkHeader*> (chunk);

    // Freed while this thread makes something, and of this thread's making: kept for its next block.
    if (auto* scope = activeScope; scope != nullptr && &scope->heap == this && threadKept.heap == this &&
                                   header.keeper.load (std::memory_order_relaxed) == &threadKept)
    {
        const auto& sizeClass = *reinterpret_cast<const BlockHeader*> (static_cast<std::byte*> (block) - sizeof (BlockHeader));
        threadKept.bySize[sizeClass.sizeClass] = ::new (block) KeptBlocks::Block{threadKept.bySize[sizeClass.sizeClass]};
        threadKept.bytes += sizeClass.size;
        ++header.kept;
        return;
    }
    dropHolds (chunk, 1);
}

void PluginHeap::dropKeptBlocks() noexcept
{
    if (threadKept.heap == this)
        dropKept (threadKept);
}

void PluginHeap::dropKept (KeptBlocks& kept) noexcept
{
    for (auto& first : kept.bySize)
        for (auto* block = std::exchange (first, nullptr); block != nullptr;)
        {
            auto* chunk = chunkOf (block);
            block = block->next;
            --reinterpret_cast<ChunkHeader*> (chunk)->kept;
            dropHolds (chunk, 1);
        }
    kept.bytes = 0;
}

std::size_t PluginHeap::usableSize (const void* block) const noexcept
{
    const auto* header = static_cast<const std::byte*> (block) - sizeof (BlockHeader);
    return reinterpret_cast<const BlockHeader*> (header)->size;
}

std::size_t PluginHeap::chunksInUse() const noexcept
{
    return inUse.load();
}

std::byte* PluginHeap::chunkOf (const void* block) const noexcept
{
    auto* start = base.load (std::memory_order_relaxed);
    return start + (std::size_t) (static_cast<const std::byte*> (block) - start) / chunkBytes * chunkBytes;
}

std::byte* PluginHeap::takeChunk() noexcept
{
    static_assert (sizeof (ChunkHeader) <= firstBlockOffset);
    std::size_t index = 0;
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (base.load() == nullptr && !reserve())
            return nullptr;
        if (warmCount > 0)
            index = warmChunks[--warmCount];
        else if (freeCount > 0)
            index = freeChunks[--freeCount];
        else if (highWater < capacity)
            index = highWater++;
        else
            return nullptr;
    }
    inUse.fetch_add (1);
    auto* chunk = base.load() + index * chunkBytes;
    ::new (chunk) ChunkHeader{1, &threadKept, 0};
    return chunk;
}

void PluginHeap::dropHolds (std::byte* chunk, std::size_t count) noexcept
{
    if (reinterpret_cast<ChunkHeader*> (chunk)->holds.fetch_sub (count, std::memory_order_acq_rel) != count)
        return;

    const auto index = static_cast<std::uint32_t> ((std::size_t) (chunk - base.load()) / chunkBytes);
    inUse.fetch_sub (1);
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (warmCount < warmLimit)
        {
            warmChunks[warmCount++] = index;
            return;
        }
    }
    // The pages go now; the addresses stay reserved for the next chunk.
    madvise (chunk, chunkBytes, MADV_DONTNEED);
    const std::lock_guard<std::mutex> guard (lock);
    freeChunks[freeCount++] = index;
}

bool PluginHeap::reserve() noexcept
{
    if (reserveFailed)
        return false;
    // Aligned to a chunk, so that a block finds its chunk by rounding its address down.
    const auto bytes = capacity * chunkBytes;
    auto* mapped = mmap (nullptr, bytes + chunkBytes, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapped == MAP_FAILED)
    {
        reserveFailed = true;
        return false;
    }
    auto* start = static_cast<std::byte*> (mapped);
    auto* aligned = start + (chunkBytes - reinterpret_cast<std::uintptr_t> (start) % chunkBytes) % chunkBytes;
    if (aligned > start)
        munmap (start, (std::size_t) (aligned - start));
    if (const auto tail = (std::size_t) (start + chunkBytes - aligned); tail > 0)
        munmap (aligned + bytes, tail);
    // The start first: until the end is known, no address counts as the heap's.
    base.store (aligned);
    end.store (aligned + bytes);
    return true;
}
