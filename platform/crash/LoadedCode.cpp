#include "platform/crash/LoadedCode.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace crash
{
namespace
{
    // Reads the maps' lines ("start-end perms offset device inode path") one character at a time, so
    // that a line split between two reads needs no buffer of its own.
    class MapsLine
    {
    public:
        // Answers true when `c` ended a line that holds `address` in executable memory.
        bool endsExecutableLineHolding (char c, std::uintptr_t address) noexcept
        {
            switch (field)
            {
                case Field::start:
                    if (c == '-')
                        field = Field::end;
                    else
                        start = start * 16 + digitValue (c);
                    break;
                case Field::end:
                    if (c == ' ')
                        field = Field::permissions;
                    else
                        end = end * 16 + digitValue (c);
                    break;
                case Field::permissions:
                    if (permissionIndex++ == executePermission)
                        executable = c == 'x';
                    if (c == ' ')
                        field = Field::rest;
                    break;
                case Field::rest:
                    break;
            }
            if (c != '\n')
                return false;

            const auto holds = executable && start <= address && address < end;
            *this = MapsLine{};
            return holds;
        }

    private:
        enum class Field
        {
            start,
            end,
            permissions,
            rest
        };
        static constexpr int executePermission = 2; // "r-xp"

        static std::uintptr_t digitValue (char c) noexcept
        {
            if (c >= '0' && c <= '9')
                return static_cast<std::uintptr_t> (c - '0');
            if (c >= 'a' && c <= 'f')
                return static_cast<std::uintptr_t> (c - 'a' + 10);
            return 0;
        }

        Field field = Field::start;
        std::uintptr_t start = 0;
        std::uintptr_t end = 0;
        int permissionIndex = 0;
        bool executable = false;
    };
} // namespace

bool isLoadedCode (std::uintptr_t address) noexcept
{
    const auto maps = ::open ("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps < 0)
        return false;

    MapsLine line;
    bool found = false;
    std::array<char, 512> buffer{};
    while (!found)
    {
        const auto received = ::read (maps, buffer.data(), buffer.size());
        if (received < 0 && errno == EINTR)
            continue;
        if (received <= 0)
            break;
        for (ssize_t index = 0; index < received && !found; ++index)
            found = line.endsExecutableLineHolding (buffer[static_cast<std::size_t> (index)], address);
    }
    ::close (maps);
    return found;
}
} // namespace crash
