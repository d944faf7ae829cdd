#include "platform/crash/ExportedSymbols.h"

#include "platform/crash/ProcessMaps.h"

#include <cstring>
#include <elf.h>
#include <sys/uio.h>
#include <unistd.h>

namespace crash
{
namespace
{
    // At most this many program headers and dynamic entries are read: more than any module has.
    constexpr int maxProgramHeaders = 64;
    constexpr int maxDynamicEntries = 1024;
    constexpr std::size_t symbolsPerRead = 128;
    constexpr const char* deletedSuffix = " (deleted)";

    // Reads memory of this process that may not be mapped (a file cut short under its mapping): a read
    // that would fault fails instead.
    bool readMemory (std::uintptr_t address, void* destination, std::size_t size) noexcept
    {
        const iovec local{destination, size};
        const iovec remote{reinterpret_cast<void*> (address), size};
        return ::process_vm_readv (::getpid(), &local, 1, &remote, 1, 0) == static_cast<ssize_t> (size);
    }

    template <typename Value>
    bool readValue (std::uintptr_t address, Value& value) noexcept
    {
        return readMemory (address, &value, sizeof (value));
    }

    // The file name of a path, without " (deleted)".
    void copyModuleName (const char* path, std::array<char, 256>& module) noexcept
    {
        const char* name = path;
        for (const char* c = path; *c != '\0'; ++c)
            if (*c == '/')
                name = c + 1;
        auto length = std::strlen (name);
        const auto suffixLength = std::strlen (deletedSuffix);
        if (length >= suffixLength && std::strcmp (name + length - suffixLength, deletedSuffix) == 0)
            length -= suffixLength;
        length = length < module.size() - 1 ? length : module.size() - 1;
        std::memcpy (module.data(), name, length);
        module[length] = '\0';
    }

    // Where the module of the mapping that holds the address was loaded: the start of its mapping of the
    // file's first bytes. Copies the module's name.
    bool findModuleStart (std::uintptr_t address, std::uintptr_t& start,
                          std::array<char, 256>& module) noexcept
    {
        unsigned long inode = 0;
        {
            ProcessMaps maps;
            Mapping mapping;
            while (maps.next (mapping) && !(mapping.start <= address && address < mapping.end))
                ;
            if (!(mapping.start <= address && address < mapping.end) || mapping.path[0] != '/')
                return false;
            inode = mapping.inode;
            copyModuleName (mapping.path, module);
        }

        ProcessMaps maps;
        Mapping mapping;
        while (maps.next (mapping))
            if (mapping.inode == inode && mapping.offset == 0 && mapping.start <= address)
            {
                start = mapping.start;
                return true;
            }
        return false;
    }

    struct DynamicTables
    {
        std::uintptr_t symbols = 0;
        std::uintptr_t strings = 0;
        std::uintptr_t stringsSize = 0;
        std::uintptr_t hash = 0;
        std::uintptr_t gnuHash = 0;
        // Where the module's addresses are counted from.
        std::uintptr_t bias = 0;
    };

    bool readDynamicTables (std::uintptr_t start, DynamicTables& tables) noexcept
    {
        Elf64_Ehdr header{};
        if (!readValue (start, header) || std::memcmp (header.e_ident, ELFMAG, SELFMAG) != 0 ||
            header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_phentsize != sizeof (Elf64_Phdr))
            return false;

        std::uintptr_t dynamic = 0;
        bool biasFound = false;
        for (int index = 0; index < header.e_phnum && index < maxProgramHeaders; ++index)
        {
            Elf64_Phdr segment{};
            if (!readValue (start + header.e_phoff + static_cast<std::uintptr_t> (index) * sizeof (segment),
                            segment))
                return false;
            if (segment.p_type == PT_LOAD && segment.p_offset == 0 && !biasFound)
            {
                tables.bias = start - (segment.p_vaddr & ~static_cast<std::uintptr_t> (0xfff));
                biasFound = true;
            }
            if (segment.p_type == PT_DYNAMIC)
                dynamic = segment.p_vaddr;
        }
        if (!biasFound || dynamic == 0)
            return false;

        // The loader relocates the table's addresses in place; a module it did not load keeps them as linked.
        const auto relocated = [&tables] (std::uintptr_t address)
        { return address < tables.bias ? address + tables.bias : address; };
        for (int index = 0; index < maxDynamicEntries; ++index)
        {
            Elf64_Dyn entry{};
            if (!readValue (tables.bias + dynamic + static_cast<std::uintptr_t> (index) * sizeof (entry),
                            entry))
                return false;
            if (entry.d_tag == DT_NULL)
                break;
            switch (entry.d_tag)
            {
                case DT_SYMTAB:
                    tables.symbols = relocated (entry.d_un.d_ptr);
                    break;
                case DT_STRTAB:
                    tables.strings = relocated (entry.d_un.d_ptr);
                    break;
                case DT_STRSZ:
                    tables.stringsSize = entry.d_un.d_val;
                    break;
                case DT_HASH:
                    tables.hash = relocated (entry.d_un.d_ptr);
                    break;
                case DT_GNU_HASH:
                    tables.gnuHash = relocated (entry.d_un.d_ptr);
                    break;
                default:
                    break;
            }
        }
        return tables.symbols != 0 && tables.strings != 0 && (tables.hash != 0 || tables.gnuHash != 0);
    }

    // The number of entries of the symbol table, which the table does not hold itself: the hash tables
    // cover every symbol there is.
    std::uint32_t countSymbols (const DynamicTables& tables) noexcept
    {
        if (tables.hash != 0)
        {
            std::uint32_t counts[2] = {};
            return readValue (tables.hash, counts) ? counts[1] : 0;
        }

        std::uint32_t header[4] = {};
        if (!readValue (tables.gnuHash, header))
            return 0;
        const auto bucketCount = header[0];
        const auto firstHashed = header[1];
        const auto buckets =
            tables.gnuHash + sizeof (header) + std::uintptr_t (header[2]) * sizeof (std::uint64_t);
        std::uint32_t last = 0;
        for (std::uint32_t index = 0; index < bucketCount; ++index)
        {
            std::uint32_t bucket = 0;
            if (!readValue (buckets + index * sizeof (bucket), bucket))
                return 0;
            last = bucket > last ? bucket : last;
        }
        if (last < firstHashed)
            return firstHashed;

        // The chain of the last bucket ends with the last symbol, marked by its lowest bit.
        const auto chains = buckets + std::uintptr_t (bucketCount) * sizeof (std::uint32_t);
        for (;; ++last)
        {
            std::uint32_t hash = 0;
            if (!readValue (chains + std::uintptr_t (last - firstHashed) * sizeof (hash), hash))
                return 0;
            if ((hash & 1) != 0)
                return last + 1;
        }
    }

    bool isNamedCode (const Elf64_Sym& symbol) noexcept
    {
        const auto type = ELF64_ST_TYPE (symbol.st_info);
        return symbol.st_shndx != SHN_UNDEF && symbol.st_shndx != SHN_ABS && symbol.st_value != 0 &&
               symbol.st_name != 0 && type != STT_TLS && type != STT_SECTION && type != STT_FILE;
    }

    void copyName (const DynamicTables& tables, std::uint32_t offset, std::array<char, 512>& name) noexcept
    {
        name[0] = '\0';
        if (tables.stringsSize != 0 && offset >= tables.stringsSize)
            return;
        for (std::size_t index = 0; index + 1 < name.size(); ++index)
        {
            if (!readValue (tables.strings + offset + index, name[index]))
                name[index] = '\0';
            if (name[index] == '\0')
                return;
        }
        name.back() = '\0';
    }
} // namespace

bool findExportedSymbol (std::uintptr_t address, ExportedSymbol& symbol) noexcept
{
    std::uintptr_t start = 0;
    DynamicTables tables;
    if (!findModuleStart (address, start, symbol.module) || !readDynamicTables (start, tables))
        return false;

    const auto count = countSymbols (tables);
    std::uintptr_t bestStart = 0;
    std::uint32_t bestName = 0;
    Elf64_Sym chunk[symbolsPerRead];
    for (std::uint32_t first = 0; first < count; first += symbolsPerRead)
    {
        const auto inChunk = count - first < symbolsPerRead ? count - first : std::uint32_t (symbolsPerRead);
        if (!readMemory (tables.symbols + std::uintptr_t (first) * sizeof (Elf64_Sym), chunk,
                         inChunk * sizeof (Elf64_Sym)))
            return false;
        for (std::uint32_t index = 0; index < inChunk; ++index)
        {
            const auto& candidate = chunk[index];
            if (!isNamedCode (candidate))
                continue;
            const auto symbolStart = tables.bias + candidate.st_value;
            const auto holds = candidate.st_size == 0
                                   ? address == symbolStart
                                   : symbolStart <= address && address - symbolStart < candidate.st_size;
            if (holds && symbolStart >= bestStart)
            {
                bestStart = symbolStart;
                bestName = candidate.st_name;
            }
        }
    }
    if (bestStart == 0)
        return false;

    copyName (tables, bestName, symbol.name);
    symbol.offset = address - bestStart;
    return symbol.name[0] != '\0';
}
} // namespace crash
