#pragma once

// Counts what the calling thread does while a scope lives: heap allocations and frees, aligned ones
// included (through the allocator's own hooks: AddressSanitizer's, or jemalloc's where the program's
// allocator is linked; without either, only the global operator new and delete this replaces), and
// blocking lock calls (mutex locks and condition waits, the pthread calls it interposes). Other threads
// are not counted. Scopes may nest: each counts from its own start.
struct RealtimeCounts
{
    int allocations = 0;
    int frees = 0;
    int locks = 0;
};

class RealtimeCountingScope
{
public:
    RealtimeCountingScope() noexcept;
    ~RealtimeCountingScope();
    RealtimeCountingScope (const RealtimeCountingScope&) = delete;
    RealtimeCountingScope& operator= (const RealtimeCountingScope&) = delete;

    RealtimeCounts counts() const noexcept;

private:
    RealtimeCounts start;
};
