#pragma once

namespace crash
{
// The constant's name of a fatal signal ("SIGSEGV"), or nullptr for another signal.
const char* signalName (int signal) noexcept;

// The constant's name of a signal's code as the system fills it in ("SEGV_MAPERR", "SI_TKILL"), or
// nullptr for a code this system does not name. Both are async-signal-safe.
const char* signalCodeName (int signal, int code) noexcept;
} // namespace crash
