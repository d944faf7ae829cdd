#include "hosting/InternalPluginFormat.h"
#include "processor/KestrovaAudioProcessor.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
KestrovaAudioProcessor& processor()
{
    // Headless, with the built-in instruments as its only plug-ins; made once, as the program makes it.
    static auto* made = []
    {
        juce::MessageManager::getInstance();
        ProcessorServices services;
        services.addDefaultPluginFormats = false;
        services.addPluginFormats = [] (juce::AudioPluginFormatManager& manager)
        { manager.addFormat (new InternalPluginFormat()); };
        return new KestrovaAudioProcessor (std::move (services));
    }();
    return *made;
}
} // namespace

// A saved state as the holder hands it to the processor at start: the whole restore, with its
// upgrades and the model's own reactions to the new bank. What was restored is saved again, and that
// must restore too.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& restored = processor();
    if (restored.restoreState (gsl::span<const std::uint8_t> (data, size)))
    {
        juce::MemoryBlock saved;
        restored.getStateInformation (saved);
        if (!restored.restoreState (gsl::span<const std::uint8_t> (
                static_cast<const std::uint8_t*> (saved.getData()), saved.getSize())))
            std::abort();
    }

    // What the restore posted (a fresh view, usage events) is delivered before the next input.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (0);
    return 0;
}
