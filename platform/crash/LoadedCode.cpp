#include "platform/crash/LoadedCode.h"

#include "platform/crash/ProcessMaps.h"

namespace crash
{
bool isLoadedCode (std::uintptr_t address) noexcept
{
    ProcessMaps maps;
    Mapping mapping;
    while (maps.next (mapping))
        if (mapping.executable && mapping.start <= address && address < mapping.end)
            return true;
    return false;
}
} // namespace crash
