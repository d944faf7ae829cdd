#pragma once

#include <juce_core/juce_core.h>

namespace crash
{
// Receives the finished crash report; the processor passes its log writer.
using Sink = void (*) (const juce::String& report);

// Makes `sink` the receiver of the report written when SIGSEGV, SIGBUS, SIGFPE, SIGILL or SIGABRT
// reaches the process: "Application crash!", a line feed and the backtrace of the crashing thread.
// The process then ends at once, by the same signal. Installing again replaces the sink. The
// installing thread also gets a stack of its own for the report, so that a stack overflow on it is
// reported too.
void installHandler (Sink sink);

// Backtrace of the calling thread, frame 0 being the capture itself: one line per frame with a
// symbol, "index: module: symbol + 0xoffset" and CR LF; frames without a symbol give no line.
juce::String takeBacktrace();
} // namespace crash
