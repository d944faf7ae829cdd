#pragma once

#include <array>
#include <cstdint>

namespace crash
{
struct ExportedSymbol
{
    // The file name of the module, without the " (deleted)" of a file replaced since it was loaded.
    std::array<char, 256> module{};
    // As the table holds it, not demangled: demangling allocates.
    std::array<char, 512> name{};
    std::uintptr_t offset = 0;
};

// Names the address by the dynamic symbol table of the module loaded there, as the dynamic loader's own
// lookup would, but without its lock (held for good when a thread crashed while loading a library) and
// whatever became of the module's file: the table is read from the module's image in memory, with calls
// that cannot fault. Async-signal-safe, nothing allocated. False when no symbol of that table holds the
// address.
bool findExportedSymbol (std::uintptr_t address, ExportedSymbol& symbol) noexcept;
} // namespace crash
