#include "processor/BuiltInInstruments.h"

#include "core/ApplicationInfo.h"

juce::PluginDescription getBuiltInInstrumentDescription (const juce::String& name)
{
    juce::PluginDescription description;
    description.name = name;
    description.descriptiveName = name;
    description.pluginFormatName = "Internal";
    description.category = "Synth";
    description.manufacturerName = ApplicationInfo::company;
    description.version = ApplicationInfo::version;
    description.fileOrIdentifier = name + ":";
    description.deprecatedUid = 0;
    description.uniqueId = name.hashCode();
    description.isInstrument = true;
    description.numInputChannels = 0;
    description.numOutputChannels = 2;
    description.hasSharedContainer = false;
    return description;
}

void getBuiltInInstrumentTypes (juce::OwnedArray<juce::PluginDescription>& results)
{
    for (const auto* name : {"Synthyuvo", "Drumyuvo"})
        results.add (new juce::PluginDescription (getBuiltInInstrumentDescription (name)));
}
