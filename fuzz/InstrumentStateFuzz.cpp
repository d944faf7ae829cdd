#include "instruments/plugins/DrumyuvoProcessor.h"
#include "instruments/plugins/SynthyuvoProcessor.h"

#include <cmath>

// A saved plug-in state of either built-in instrument, as it comes back from a preset.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Made once and never destroyed: the framework's own shutdown must not race static destructors.
    static const auto* framework = new juce::ScopedJuceInitialiser_GUI();
    static auto& synth = *new SynthyuvoProcessor (SynthyuvoProcessor::getPluginDescription());
    static auto& drums = *new DrumyuvoProcessor (DrumyuvoProcessor::getPluginDescription());
    juce::ignoreUnused (framework);

    const auto length = static_cast<int> (std::min<std::size_t> (size, 1 << 20));
    for (juce::AudioProcessor* instrument :
         {static_cast<juce::AudioProcessor*> (&synth), static_cast<juce::AudioProcessor*> (&drums)})
    {
        instrument->setStateInformation (data, length);
        for (auto* parameter : instrument->getParameters())
            if (!std::isfinite (parameter->getValue()))
                __builtin_trap();
        juce::MemoryBlock saved;
        instrument->getStateInformation (saved);
    }
    return 0;
}
