#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

class PluginHost;
class ProcessorModel;
class ProcessorSettings;
struct ProcessorServices;

// The known plug-in a plug-in identifier names, as an index into the types; -1 when none does. A
// built-in instrument is made by its name alone, so an identifier of the "Internal" format names it
// whatever its hash digits say (banks written by other versions carry other digits).
int findKnownPlugin (const juce::Array<juce::PluginDescription>& types, const juce::String& identifier);
// The known plug-in a PLUGIN node names, by its "id"; -1 for none or an invalid node.
int findKnownPlugin (const juce::Array<juce::PluginDescription>& types, const juce::ValueTree& plugin);

// The plug-ins the program knows: the formats, the known-plug-in list kept in the processor's
// properties file, and the "missing" mark on presets whose plug-in left the list.
class PluginCatalogue
{
public:
    // The list's changes go to the one listener given, once the list is loaded.
    PluginCatalogue (PluginHost& plugins, ProcessorSettings& settings, ProcessorModel& model,
                     const ProcessorServices& services, juce::ChangeListener& listChanges);

    void addFormats();
    // The saved list plus the built-in instruments; the processor then hears of every change.
    void loadKnownPlugins();

    std::optional<juce::PluginDescription> getPluginDescription (const juce::ValueTree& pluginNode) const;
    bool hasFormatFor (const juce::PluginDescription& description) const;

    // The list changed: built-in instruments back in, presets marked, the list saved.
    void knownPluginsChanged();

private:
    PluginHost& plugins;
    ProcessorSettings& settings;
    ProcessorModel& model;
    const ProcessorServices& services;
    juce::ChangeListener& listChanges;
};
