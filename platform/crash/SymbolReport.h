#pragma once

namespace crash
{
// Writes one line per frame whose symbol is known to `descriptor`: "index: module: symbol + 0xoffset"
// and CR LF, the symbol demangled. The names come from every loaded module's full symbol table (and
// its separate debug file where one is installed), read by a fresh process: the program's own binary
// started again, so that no lock or allocator state of the crashed process is needed. Async-signal-
// safe; one call at a time. Answers false, having written nothing, when that process could not run
// or did not finish within seconds.
bool writeNamedFrames (int descriptor, void* const* frames, int count) noexcept;
} // namespace crash
