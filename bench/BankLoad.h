#pragma once

#include "GeneratedBank.h"
#include "tests/processor/ProcessorTestSupport.h"

#include <fstream>

#include <unistd.h>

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

inline double residentMiB()
{
    long pages = 0, resident = 0;
    std::ifstream ("/proc/self/statm") >> pages >> resident;
    return static_cast<double> (resident) * static_cast<double> (sysconf (_SC_PAGESIZE)) / (1024.0 * 1024.0);
}
} // namespace bank_load
