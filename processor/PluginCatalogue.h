#pragma once

#include "processor/SaveFailureReport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

class KestrovaAudioProcessor;

// The plug-ins the program knows: the formats, the known-plug-in list kept in the processor's
// properties file, and the "missing" mark on presets whose plug-in left the list.
class PluginCatalogue
{
public:
    explicit PluginCatalogue (KestrovaAudioProcessor& processor);

    void addFormats();
    void openPropertiesFile();
    // The saved list plus the built-in instruments; the processor then hears of every change.
    void loadKnownPlugins();

    std::optional<juce::PluginDescription> getPluginDescription (const juce::ValueTree& pluginNode) const;
    bool hasFormatFor (const juce::PluginDescription& description) const;

    // The list changed: built-in instruments back in, presets marked, the list saved.
    void knownPluginsChanged();

    // Writes pending changes of the properties file; a failure is logged and, once until a save
    // succeeds again, alerted.
    bool saveProperties();

private:
    std::optional<juce::PluginDescription> findKnownDescription (const juce::String& identifier) const;

    KestrovaAudioProcessor& owner;
    SaveFailureReport propertiesSaveReport;
};
