#pragma once

// Counts what the calling thread does while a scope lives: heap allocations (global operator new,
// which this test binary replaces, and the C allocator, which it watches) and mutex acquisitions and
// condition waits (the pthread calls, which it interposes). Other threads are not counted; an
// allocation made through operator new may count twice.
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
};
