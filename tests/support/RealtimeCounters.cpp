#include "tests/support/RealtimeCounters.h"

#include <dlfcn.h>
#include <pthread.h>

#include <cstdint>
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

void countFree() noexcept
{
    if (openScopes > 0)
        ++total.frees;
}

void countLock() noexcept
{
    if (openScopes > 0)
        ++total.locks;
}

template <typename Function>
Function next (const char* name)
{
    return reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
}
} // namespace

// The framework's own buffers grow with realloc, past operator new: the allocator itself is watched, through
// hooks it offers, so that another allocator preloaded in its place still serves every call.
#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*) (const volatile void*, std::size_t),
                                                          void (*) (const volatile void*));
namespace
{
constexpr bool allocatorWatched = true;
const int allocatorHooksInstalled =
    __sanitizer_install_malloc_and_free_hooks ([] (const volatile void*, std::size_t) { countAllocation(); },
                                               [] (const volatile void*) { countFree(); });
} // namespace
#elif KESTROVA_JEMALLOC
extern "C" int mallctl (const char* name, void* oldValue, std::size_t* oldLength, void* newValue,
                        std::size_t newLength);
namespace
{
// jemalloc 5's hooks, as its "experimental.hooks.install" takes them: every allocation (aligned ones and a
// realloc's new block too), every free, and every block grown or shrunk in place.
struct JemallocHooks
{
    void (*allocated) (void*, int, void*, std::uintptr_t, std::uintptr_t*);
    void (*freed) (void*, int, void*, std::uintptr_t*);
    void (*resized) (void*, int, void*, std::size_t, std::size_t, std::uintptr_t, std::uintptr_t*);
    void* extra;
};

constexpr bool allocatorWatched = true;
const bool allocatorHooksInstalled = []
{
    JemallocHooks hooks{[] (void*, int, void*, std::uintptr_t, std::uintptr_t*) { countAllocation(); },
                        [] (void*, int, void*, std::uintptr_t*) { countFree(); },
                        [] (void*, int, void*, std::size_t, std::size_t, std::uintptr_t, std::uintptr_t*)
                        { countAllocation(); },
                        nullptr};
    void* handle = nullptr;
    auto handleSize = sizeof (handle);
    return mallctl ("experimental.hooks.install", &handle, &handleSize, &hooks, sizeof (hooks)) == 0;
}();
} // namespace
#else
namespace
{
constexpr bool allocatorWatched = false;
}
#endif

namespace
{
// Counted here only where the allocator is not watched, so that each counts once.
void* allocate (std::size_t size)
{
    if (!allocatorWatched)
        countAllocation();
    if (auto* memory = std::malloc (size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (!allocatorWatched)
        countAllocation();
    const auto align = static_cast<std::size_t> (alignment);
    if (auto* memory = std::aligned_alloc (align, (size + align - 1) / align * align))
        return memory;
    throw std::bad_alloc();
}

void release (void* memory) noexcept
{
    if (!allocatorWatched && memory != nullptr)
        countFree();
    std::free (memory);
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
    return {total.allocations - start.allocations, total.frees - start.frees, total.locks - start.locks};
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
    release (memory);
}
void operator delete[] (void* memory) noexcept
{
    release (memory);
}
void operator delete (void* memory, std::size_t) noexcept
{
    release (memory);
}
void operator delete[] (void* memory, std::size_t) noexcept
{
    release (memory);
}
void operator delete (void* memory, std::align_val_t) noexcept
{
    release (memory);
}
void operator delete[] (void* memory, std::align_val_t) noexcept
{
    release (memory);
}
void operator delete (void* memory, std::size_t, std::align_val_t) noexcept
{
    release (memory);
}
void operator delete[] (void* memory, std::size_t, std::align_val_t) noexcept
{
    release (memory);
}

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
