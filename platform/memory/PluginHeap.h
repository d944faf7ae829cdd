#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

// Memory for what a plug-in and its window are made of, kept apart from the C library's heap so that
// it goes back to the system as soon as the plug-in has gone. The C library keeps freed memory among
// what stays and hands it back only by walking its whole heap with the heap held: after a large bank
// that stalls every thread that needs memory, the window first.
//
// While a Scope lives on a thread, the program's allocator (ProgramAllocator.cpp) takes that
// thread's blocks from here. Blocks are laid one after another in chunks of their own; a chunk is never
// reused while any of its blocks lives, and goes back to the system with its last one. A chunk is given
// to one scope alone: one plug-in's chunks hold nothing of the next one's but what the next reused of
// the blocks it dropped while it was made.
//
// Any thread may release a block; blocks are taken only on the thread of their scope.
class PluginHeap
{
public:
    static constexpr std::size_t chunkBytes = std::size_t{256} << 10;
    // Larger blocks are the C library's: a plug-in's are mostly read and dropped while it is made.
    static constexpr std::size_t largestBlock = std::size_t{64} << 10;
    static constexpr std::size_t alignment = 16;

    // Reserves no memory yet: the range of chunkCount chunks is reserved when a scope first takes a
    // block. Up to warmChunkCount chunks given back keep their pages for the next ones taken: a bank that
    // replaces another would otherwise fault in afresh every page the old one just gave back. Destroyed
    // on the thread that used it, once every block is back.
    constexpr PluginHeap (std::size_t chunkCount, std::size_t warmChunkCount) noexcept
        : capacity (chunkCount < maxChunks ? chunkCount : maxChunks)
        , warmLimit (warmChunkCount < mostWarmChunks ? warmChunkCount : mostWarmChunks)
    {
    }
    ~PluginHeap();

    // The heap the program's allocator uses.
    static PluginHeap& shared() noexcept;

    // While it lives, this thread's blocks up to largestBlock come from the heap; scopes nest, the
    // innermost one takes. A block that a scope of this thread made and freed inside a scope is kept
    // for the thread's next block of its size: what a plug-in builds and drops while it is made is
    // built again by the next one, and costs memory once.
    class Scope
    {
    public:
        explicit Scope (PluginHeap& heapToUse) noexcept;
        ~Scope();

        Scope (const Scope&) = delete;
        Scope& operator= (const Scope&) = delete;

    private:
        friend class PluginHeap;
        static constexpr std::size_t mostChunks = 64;

        PluginHeap& heap;
        Scope* const outer;
        std::array<std::byte*, mostChunks> chunks{};
        std::size_t chunkCount = 0;
        // Laid so far in the last chunk.
        std::size_t used = 0;
    };

    // A block of at least `bytes`, aligned to 16; nothing outside a scope of this heap on this thread,
    // for a larger block, or when the heap's range is full or cannot be reserved.
    void* allocate (std::size_t bytes) noexcept;
    // Whether the block is one of this heap's.
    bool owns (const void* block) const noexcept;
    // Takes back one of this heap's blocks; a chunk left without blocks goes back to the system.
    void release (void* block) noexcept;
    // The bytes the block can hold (one of this heap's blocks).
    std::size_t usableSize (const void* block) const noexcept;
    // Lets go of the blocks this thread keeps for reuse, once nothing more is being made: they would
    // hold their chunks.
    void dropKeptBlocks() noexcept;
    // The chunks taken and not yet given back.
    std::size_t chunksInUse() const noexcept;

private:
    static constexpr std::size_t maxChunks = 16384;
    static constexpr std::size_t mostWarmChunks = 64;
    static constexpr std::size_t sizeClasses = 80;
    // Kept blocks past this go back to their chunks when a scope ends.
    static constexpr std::size_t mostKeptBytes = std::size_t{256} << 10;

    struct ChunkHeader;
    struct KeptBlocks;
    // Initial-exec: read inside malloc, where a lazily made thread-local block would be allocated first.
    __attribute__ ((tls_model ("initial-exec"))) static thread_local KeptBlocks threadKept;
    void dropKept (KeptBlocks& kept) noexcept;
    std::byte* chunkOf (const void* block) const noexcept;
    std::byte* takeChunk() noexcept;
    void dropHolds (std::byte* chunk, std::size_t count) noexcept;
    bool reserve() noexcept;

    const std::size_t capacity;
    const std::size_t warmLimit;
    std::atomic<std::byte*> base{nullptr};
    std::atomic<std::byte*> end{nullptr};
    std::mutex lock;
    bool reserveFailed = false;
    // Chunks below this were taken at least once; those given back wait for reuse, warm or emptied.
    std::size_t highWater = 0;
    std::size_t freeCount = 0;
    std::array<std::uint32_t, maxChunks> freeChunks{};
    std::size_t warmCount = 0;
    std::array<std::uint32_t, mostWarmChunks> warmChunks{};
    std::atomic<std::size_t> inUse{0};
};
