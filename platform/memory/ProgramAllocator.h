#pragma once

// The program's own malloc, free, calloc and realloc (ProgramAllocator.cpp), linked into the program and
// its benchmarks: a thread inside a PluginHeap::Scope takes its blocks from the plug-in heap, everything
// else comes from the C library's allocator.
namespace program_allocator
{
using Observer = void (*)() noexcept;

// Called on every malloc, calloc and realloc, on the calling thread, from then on; null stops it. For
// the counters of the real-time checks, which would otherwise replace these functions themselves.
void observeAllocations (Observer observer) noexcept;
} // namespace program_allocator
