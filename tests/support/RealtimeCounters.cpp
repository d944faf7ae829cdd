#include "tests/support/RealtimeCounters.h"

#include "platform/memory/ProgramAllocator.h"

#include <dlfcn.h>
#include <pthread.h>

#include <cstdlib>
#include <new>

namespace
{
thread_local int openScopes = 0;
thread_local RealtimeCounts total;

void countAllocation() noexcept
{
    if (openScopes > 0)
        ++total.allocations;
}

void countLock() noexcept
{
    if (openScopes > 0)
        ++total.locks;
}

// Counted where the C allocator is watched, so that a new counts once.
void* allocate (std::size_t size)
{
    if (auto* memory = std::malloc (size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
#if !defined(__SANITIZE_ADDRESS__)
    countAllocation();
#endif
    const auto align = static_cast<std::size_t> (alignment);
    if (auto* memory = std::aligned_alloc (align, (size + align - 1) / align * align))
        return memory;
    throw std::bad_alloc();
}

template <typename Function>
Function next (const char* name)
{
    return reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
}
} // namespace

RealtimeCountingScope::RealtimeCountingScope() noexcept
    : start (total)
{
    ++openScopes;
}

RealtimeCountingScope::~RealtimeCountingScope()
{
    --openScopes;
}

RealtimeCounts RealtimeCountingScope::counts() const noexcept
{
    return {total.allocations - start.allocations, total.locks - start.locks};
}

void* operator new (std::size_t size)
{
    return allocate (size);
}
void* operator new[] (std::size_t size)
{
    return allocate (size);
}
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    return operator new (size, std::nothrow);
}
void* operator new (std::size_t size, std::align_val_t alignment)
{
    return allocateAligned (size, alignment);
}
void* operator new[] (std::size_t size, std::align_val_t alignment)
{
    return allocateAligned (size, alignment);
}
void operator delete (void* memory) noexcept
{
    std::free (memory);
}
void operator delete[] (void* memory) noexcept
{
    std::free (memory);
}
void operator delete (void* memory, std::size_t) noexcept
{
    std::free (memory);
}
void operator delete[] (void* memory, std::size_t) noexcept
{
    std::free (memory);
}
void operator delete (void* memory, std::align_val_t) noexcept
{
    std::free (memory);
}
void operator delete[] (void* memory, std::align_val_t) noexcept
{
    std::free (memory);
}
void operator delete (void* memory, std::size_t, std::align_val_t) noexcept
{
    std::free (memory);
}
void operator delete[] (void* memory, std::size_t, std::align_val_t) noexcept
{
    std::free (memory);
}

// The framework's own buffers grow with realloc, past operator new: the C allocator is counted too.
// Under AddressSanitizer its allocator reports every allocation to a hook; elsewhere the C library's
// entry points are the program's own allocator, which reports them.
#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*) (const volatile void*, std::size_t),
                                                          void (*) (const volatile void*));
namespace
{
const int allocatorHooksInstalled = __sanitizer_install_malloc_and_free_hooks (
    [] (const volatile void*, std::size_t) { countAllocation(); }, [] (const volatile void*) {});
}
#else
// The program's own allocator, linked beside the counters, tells them of each allocation.
namespace
{
const bool allocatorObserved = []
{
    program_allocator::observeAllocations ([]() noexcept { countAllocation(); });
    return true;
}();
}
#endif

extern "C"
{
    int pthread_mutex_lock (pthread_mutex_t* mutex)
    {
        static auto* const real = next<int (*) (pthread_mutex_t*)> ("pthread_mutex_lock");
        countLock();
        return real (mutex);
    }

    int pthread_cond_wait (pthread_cond_t* condition, pthread_mutex_t* mutex)
    {
        static auto* const real = next<int (*) (pthread_cond_t*, pthread_mutex_t*)> ("pthread_cond_wait");
        countLock();
        return real (condition, mutex);
    }

    int pthread_cond_timedwait (pthread_cond_t* condition, pthread_mutex_t* mutex,
                                const struct timespec* time)
    {
        static auto* const real = next<int (*) (pthread_cond_t*, pthread_mutex_t*, const struct timespec*)> (
            "pthread_cond_timedwait");
        countLock();
        return real (condition, mutex, time);
    }
}
