#pragma once

#include "GeneratedBank.h"
#include "tests/processor/ProcessorTestSupport.h"

#include <fstream>

#include <malloc.h>
#include <unistd.h>

#if KESTROVA_JEMALLOC
extern "C" int mallctl (const char* name, void* oldValue, std::size_t* oldLength, void* newValue,
                        std::size_t newLength);
#endif

// What the bank-load benchmarks share: the processor as the program makes it, banks of built-in
// instruments of any size, and the process's resident memory.
namespace bank_load
{
inline constexpr double sampleRate = 48000.0;
inline constexpr int blockSize = 256;

// The processor as the program makes it, with the built-in instruments' format and no window.
inline ProcessorServices builtInServices()
{
    auto services = createTestServices();
    services.addPluginFormats = createDefaultProcessorServices().addPluginFormats;
    return services;
}

inline int countPluginNodes (const KestrovaAudioProcessor& processor)
{
    int count = 0;
    for (const auto& preset : processor.getModel().getState().getChildWithName (IDs::PRESET_BANK))
        count += processor.getNodeForPreset (preset) != nullptr ? 1 : 0;
    return count;
}

inline int countPlugins (const juce::ValueTree& bank)
{
    int count = 0;
    for (const auto& preset : bank)
        count += preset.getChildWithName (IDs::PLUGIN).isValid() ? 1 : 0;
    return count;
}

inline bool prepareAndWait (KestrovaAudioProcessor& processor)
{
    processor.prepareToPlay (sampleRate, blockSize);
    const auto expected = countPlugins (processor.getModel().getState().getChildWithName (IDs::PRESET_BANK));
    return pumpMessagesUntil ([&] { return countPluginNodes (processor) == expected; });
}

// Gives the memory freed so far back to the system at once, as the allocator does by itself a while later.
inline void giveFreedMemoryBack()
{
#if KESTROVA_JEMALLOC
    // Every arena's.
    mallctl ("arena.4096.purge", nullptr, nullptr, nullptr, 0);
#else
    malloc_trim (0);
#endif
}

inline double residentMiB()
{
    long pages = 0, resident = 0;
    std::ifstream ("/proc/self/statm") >> pages >> resident;
    return static_cast<double> (resident) * static_cast<double> (sysconf (_SC_PAGESIZE)) / (1024.0 * 1024.0);
}
} // namespace bank_load
