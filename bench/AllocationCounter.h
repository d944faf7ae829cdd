#pragma once

#include <cstddef>

// Counts the heap allocations of the calling thread while a scope is open, so that a benchmark can
// report what a path allocates.
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();

    std::size_t count() const;

private:
    std::size_t start;
};
