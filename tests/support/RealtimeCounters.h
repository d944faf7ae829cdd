#pragma once

// Counts what the calling thread does while a scope lives: heap allocations (the C allocator, which
// a program that links this watches, and the global operator new it replaces on top of it) and
// blocking lock calls (mutex locks and condition waits, the pthread calls it interposes). Other
// threads are not counted. Scopes may nest: each counts from its own start.
struct RealtimeCounts
{
    int allocations = 0;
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
