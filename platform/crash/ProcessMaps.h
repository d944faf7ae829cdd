#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace crash
{
// One line of the process's maps: "start-end perms offset device inode path".
struct Mapping
{
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    std::uintptr_t offset = 0;
    unsigned long inode = 0;
    bool executable = false;
    // Empty for memory that no file backs; " (deleted)" ends the path of a file replaced or removed since.
    // Valid until the next line is read.
    const char* path = "";
};

// Reads this process's maps line by line with system calls only: async-signal-safe, nothing allocated.
class ProcessMaps
{
public:
    ProcessMaps() noexcept;
    ~ProcessMaps();

    ProcessMaps (const ProcessMaps&) = delete;
    ProcessMaps& operator= (const ProcessMaps&) = delete;

    // The next line; false at the end, or when the maps cannot be read.
    bool next (Mapping& mapping) noexcept;

private:
    bool readLine() noexcept;

    int descriptor = -1;
    std::array<char, 2048> received{};
    std::size_t receivedLength = 0;
    std::size_t consumed = 0;
    // A path longer than this is cut short.
    std::array<char, 4200> line{};
};
} // namespace crash
