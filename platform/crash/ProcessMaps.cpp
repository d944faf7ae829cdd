#include "platform/crash/ProcessMaps.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace crash
{
namespace
{
    std::uintptr_t digitValue (char c) noexcept
    {
        if (c >= '0' && c <= '9')
            return static_cast<std::uintptr_t> (c - '0');
        if (c >= 'a' && c <= 'f')
            return static_cast<std::uintptr_t> (c - 'a' + 10);
        return 0;
    }

    // Reads a number up to the separator and steps past it.
    std::uintptr_t readNumber (const char*& text, char separator, unsigned base) noexcept
    {
        std::uintptr_t number = 0;
        while (*text != '\0' && *text != separator)
            number = number * base + digitValue (*text++);
        if (*text == separator)
            ++text;
        return number;
    }

    void skipField (const char*& text) noexcept
    {
        while (*text != '\0' && *text != ' ')
            ++text;
        while (*text == ' ')
            ++text;
    }
} // namespace

ProcessMaps::ProcessMaps() noexcept
    : descriptor (::open ("/proc/self/maps", O_RDONLY | O_CLOEXEC))
{
}

ProcessMaps::~ProcessMaps()
{
    if (descriptor >= 0)
        ::close (descriptor);
}

bool ProcessMaps::readLine() noexcept
{
    std::size_t length = 0;
    for (;;)
    {
        if (consumed == receivedLength)
        {
            const auto count = ::read (descriptor, received.data(), received.size());
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
            {
                line[length] = '\0';
                return length > 0;
            }
            receivedLength = static_cast<std::size_t> (count);
            consumed = 0;
        }

        const auto c = received[consumed++];
        if (c == '\n')
        {
            line[length] = '\0';
            return true;
        }
        if (length + 1 < line.size())
            line[length++] = c;
    }
}

bool ProcessMaps::next (Mapping& mapping) noexcept
{
    if (descriptor < 0 || !readLine())
        return false;

    const char* text = line.data();
    mapping.start = readNumber (text, '-', 16);
    mapping.end = readNumber (text, ' ', 16);
    mapping.executable = text[0] != '\0' && text[1] != '\0' && text[2] == 'x';
    skipField (text);
    mapping.offset = readNumber (text, ' ', 16);
    skipField (text);
    mapping.inode = static_cast<unsigned long> (readNumber (text, ' ', 10));
    while (*text == ' ')
        ++text;
    mapping.path = text;
    return true;
}
} // namespace crash
