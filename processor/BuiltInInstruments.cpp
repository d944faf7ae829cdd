#include "processor/BuiltInInstruments.h"

#include "hosting/InternalPluginFormat.h"
#include "instruments/plugins/InternalPlugin.h"

juce::PluginDescription getBuiltInInstrumentDescription (const juce::String& name)
{
    return InternalPlugin::getPluginDescription (name + ":", true, true, juce::AudioChannelSet::stereo());
}

void getBuiltInInstrumentTypes (juce::OwnedArray<juce::PluginDescription>& results)
{
    InternalPluginFormat().getAllTypes (results);
}
