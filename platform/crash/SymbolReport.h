#pragma once

namespace crash
{
// The frames of a backtrace that a report names at most.
inline constexpr int maxFrames = 128;

// Writes one line per frame whose symbol is known to `descriptor`: "index: module: symbol + 0xoffset"
// and CR LF, the symbol demangled. The names come from every loaded module's full symbol table (and
// its separate debug file where one is installed), read by a fresh process: the program's own binary
// started again, so that no lock or allocator state of the crashed process is needed. Async-signal-
// safe. Answers false when that process could not be started, failed, or did not finish within ten
// seconds, and when another call is under way.
bool writeNamedFrames (int descriptor, void* const* frames, int count) noexcept;
} // namespace crash
