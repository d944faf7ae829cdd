#include "instruments/plugins/InternalPlugin.h"

#include "core/ApplicationInfo.h"

namespace
{
juce::String nameOf (const juce::String& identifier)
{
    return identifier.upToFirstOccurrenceOf (":", false, false);
}

juce::String stateTextOf (const juce::String& identifier)
{
    return identifier.fromFirstOccurrenceOf (":", false, false);
}

juce::AudioChannelSet mainSet (const juce::Array<juce::AudioChannelSet>& buses)
{
    return buses.isEmpty() ? juce::AudioChannelSet() : buses.getReference (0);
}
} // namespace

InternalPlugin::InternalPlugin (const juce::PluginDescription& description, const juce::AudioChannelSet& set)
    : juce::AudioPluginInstance (getBusProperties (description.numInputChannels == 0, set))
    , name (nameOf (description.fileOrIdentifier))
    , stateText (stateTextOf (description.fileOrIdentifier))
    , isGenerator (description.numInputChannels == 0)
    , isMidiInstrument (description.isInstrument)
    , channelSet (set)
{
}

juce::AudioProcessor::BusesProperties InternalPlugin::getBusProperties (bool generator,
                                                                        const juce::AudioChannelSet& set)
{
    if (generator)
        return BusesProperties().withOutput ("Output", set, true);
    return BusesProperties().withInput ("Input", set, true).withOutput ("Output", set, true);
}

juce::PluginDescription InternalPlugin::getPluginDescription (const juce::String& identifier,
                                                              bool registerAsGenerator, bool acceptsMidi,
                                                              const juce::AudioChannelSet& set)
{
    const auto pluginName = nameOf (identifier);
    juce::PluginDescription description;
    description.name = pluginName;
    description.descriptiveName = pluginName;
    description.pluginFormatName = "Internal";
    description.category = registerAsGenerator ? (acceptsMidi ? "Synth" : "Generator") : "Effect";
    description.manufacturerName = ApplicationInfo::company;
    description.version = ApplicationInfo::version;
    description.fileOrIdentifier = pluginName + ":" + stateTextOf (identifier);
    description.deprecatedUid = 0;
    description.uniqueId = pluginName.hashCode();
    description.isInstrument = registerAsGenerator && acceptsMidi;
    description.numInputChannels = registerAsGenerator ? 0 : set.size();
    description.numOutputChannels = set.size();
    description.hasSharedContainer = false;
    return description;
}

bool InternalPlugin::isBusesLayoutSupported (const BusesLayout& layout) const
{
    if (isGenerator)
        return mainSet (layout.outputBuses) == channelSet;
    return mainSet (layout.outputBuses) == channelSet && mainSet (layout.inputBuses) == channelSet;
}

void InternalPlugin::fillInPluginDescription (juce::PluginDescription& description) const
{
    description = getPluginDescription (name + ":" + stateText, isGenerator, isMidiInstrument, channelSet);
}
