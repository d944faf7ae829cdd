#pragma once

#include <string>

namespace crash
{
// Opens `reportPath` for appending now (creating it when missing) and makes it the destination of the
// report written when SIGSEGV, SIGBUS, SIGFPE, SIGILL or SIGABRT reaches the process: "Application
// crash!", a line feed, a line naming the signal, its code and the faulting address, and the
// backtrace of the crashing thread. The process then ends at once, by the same signal. A call to
// where no code is loaded (a null or dangling pointer) is reported from the call's caller on. The
// report is written with async-signal-safe calls only, so a crash inside the allocator or while
// another thread logs still leaves it, and in one write, so that a line another thread appends to the
// file meanwhile lands before or after it. Installing again replaces the file; a file that cannot be
// opened leaves no report, and the process still ends. The installing thread, and every thread
// started in a program that links this, gets a stack of its own for the report, so that a stack
// overflow on any of them is reported too.
void installHandler (const std::string& reportPath);

// Writes the backtrace of the calling thread to `descriptor`, after what the report under way holds, in
// one write: frame 0 being the capture itself, one line per frame with a symbol, "index: module: symbol +
// 0xoffset" and CR LF, the symbol demangled where the naming process found it (appendNamedFrames); frames
// without a symbol give no line. Allocates nothing and takes no lock of ours.
void writeBacktrace (int descriptor) noexcept;
} // namespace crash
