#pragma once

#include <cstdint>

namespace crash
{
// Whether `address` lies in an executable mapping of this process: a loaded module's code, or code made
// at run time; never its data or its stacks. Async-signal-safe: reads the process's maps with system
// calls only. Answers false when the maps cannot be read.
bool isLoadedCode (std::uintptr_t address) noexcept;
} // namespace crash
