#pragma once

#include "platform/crash/ReportText.h"

#include <cstddef>

namespace crash
{
// The frames of a backtrace that a report names at most.
inline constexpr int maxFrames = 128;
// A frame's line is cut short at this length.
inline constexpr std::size_t maxFrameLineLength = 1024;
// Room for a whole report: its heading, the signal's line and every frame's.
using Report = ReportText<1024 + maxFrames * maxFrameLineLength>;

// Appends one line per frame whose symbol is known: "index: module: symbol + 0xoffset" and CR LF, the
// index counting every frame captured. The names come from every loaded module's full symbol table (and its
// separate debug file where one is installed), read by a fresh process: the program's own binary started
// again, so that no lock or allocator state of the crashed process is needed; the program's file is read as
// this process holds it, whether it was replaced or removed since. A frame that process leaves unnamed (it
// failed, did not finish within ten seconds, or could not read the module) is named from the module's
// dynamic symbol table in memory (findExportedSymbol). Async-signal-safe.
void appendNamedFrames (Report& report, void* const* frames, int count) noexcept;
} // namespace crash
