#pragma once

#include <cstddef>

// Doubles that read as zero, in memory of their own that the system backs page by page as it is first
// written: a reverb tank that has never sounded costs its address range and nothing more, and the
// pages go back to the system as soon as the buffer goes.
class LazyZeroBuffer
{
public:
    LazyZeroBuffer() noexcept = default;
    // Throws std::bad_alloc when the system refuses the range.
    explicit LazyZeroBuffer (size_t size);
    ~LazyZeroBuffer();

    LazyZeroBuffer (LazyZeroBuffer&& other) noexcept;
    LazyZeroBuffer& operator= (LazyZeroBuffer&& other) noexcept;
    LazyZeroBuffer (const LazyZeroBuffer&) = delete;
    LazyZeroBuffer& operator= (const LazyZeroBuffer&) = delete;

    double* data() const noexcept { return values; }
    size_t size() const noexcept { return count; }

private:
    void release() noexcept;

    double* values = nullptr;
    size_t count = 0;
};
