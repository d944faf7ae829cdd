#include "hosting/InternalPluginFormat.h"

#include "instruments/plugins/DrumyuvoProcessor.h"
#include "instruments/plugins/SynthyuvoProcessor.h"

void InternalPluginFormat::getAllTypes (juce::OwnedArray<juce::PluginDescription>& results)
{
    results.add (new juce::PluginDescription (SynthyuvoProcessor::getPluginDescription()));
    results.add (new juce::PluginDescription (DrumyuvoProcessor::getPluginDescription()));
}

std::unique_ptr<juce::AudioPluginInstance>
InternalPluginFormat::createInternalPluginInstance (const juce::String& name)
{
    if (name == "Synthyuvo")
        return std::make_unique<SynthyuvoProcessor> (SynthyuvoProcessor::getPluginDescription());
    if (name == "Drumyuvo")
        return std::make_unique<DrumyuvoProcessor> (DrumyuvoProcessor::getPluginDescription());
    return nullptr;
}

void InternalPluginFormat::createPluginInstance (const juce::PluginDescription& description, double, int,
                                                 PluginCreationCallback callback)
{
    if (auto instance = createInternalPluginInstance (description.name))
        callback (std::move (instance), {});
    else
        callback (nullptr, "Invalid internal filter name");
}
