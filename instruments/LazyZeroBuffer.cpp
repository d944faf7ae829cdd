#include "instruments/LazyZeroBuffer.h"

#include <new>
#include <utility>

#include <sys/mman.h>

LazyZeroBuffer::LazyZeroBuffer (size_t size)
{
    if (size == 0)
        return;
    // A private anonymous mapping reads as zeros until written, without a page of its own.
    auto* mapped =
        mmap (nullptr, size * sizeof (double), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    values = static_cast<double*> (mapped);
    count = size;
}

LazyZeroBuffer::~LazyZeroBuffer()
{
    release();
}

LazyZeroBuffer::LazyZeroBuffer (LazyZeroBuffer&& other) noexcept
    : values (std::exchange (other.values, nullptr))
    , count (std::exchange (other.count, 0))
{
}

LazyZeroBuffer& LazyZeroBuffer::operator= (LazyZeroBuffer&& other) noexcept
{
    if (this != &other)
    {
        release();
        values = std::exchange (other.values, nullptr);
        count = std::exchange (other.count, 0);
    }
    return *this;
}

void LazyZeroBuffer::release() noexcept
{
    if (values != nullptr)
        munmap (values, count * sizeof (double));
    values = nullptr;
    count = 0;
}
