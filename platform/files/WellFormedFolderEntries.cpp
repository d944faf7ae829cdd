// Linked into the framework's library with --wrap=readdir: every folder listing of the framework (the
// file choosers, the plug-in scan) reads its entries here. The framework copies an entry's name into a
// string sized by the decoded text but copies the raw bytes, so a name with an overlong form (a file
// that another program named) overruns the string. Such entries are left out: no string of the
// framework could name that file anyway.

#include <cstddef>
#include <dirent.h>

extern "C" dirent* __real_readdir (DIR* folder);
extern "C" dirent* __wrap_readdir (DIR* folder);

namespace
{
// Whether the name is well-formed UTF-8: no overlong form, no surrogate, nothing above U+10FFFF, no
// sequence cut short.
bool isWellFormedName (const char* name) noexcept
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (name);
    while (*bytes != 0)
    {
        const auto lead = *bytes;
        std::size_t length = 0;
        char32_t codePoint = 0, smallest = 0;
        if (lead < 0x80)
            length = 1, codePoint = lead;
        else if ((lead & 0xE0) == 0xC0)
            length = 2, codePoint = lead & 0x1Fu, smallest = 0x80;
        else if ((lead & 0xF0) == 0xE0)
            length = 3, codePoint = lead & 0x0Fu, smallest = 0x800;
        else if ((lead & 0xF8) == 0xF0)
            length = 4, codePoint = lead & 0x07u, smallest = 0x10000;
        else
            return false;

        for (std::size_t k = 1; k < length; ++k)
        {
            // A zero byte here ends the name inside the sequence.
            if ((bytes[k] & 0xC0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (bytes[k] & 0x3Fu);
        }

        if (codePoint < smallest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return false;
        bytes += length;
    }
    return true;
}
} // namespace

dirent* __wrap_readdir (DIR* folder)
{
    auto* entry = __real_readdir (folder);
    while (entry != nullptr && !isWellFormedName (entry->d_name))
        entry = __real_readdir (folder);
    return entry;
}
