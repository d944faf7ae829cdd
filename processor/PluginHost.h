#pragma once

#include "hosting/PluginWindow.h"
#include "processor/SoundingPlugins.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The plug-in side: the graph with its input and output nodes and one node per preset's plug-in, the
// known plug-ins and the formats that make them, the plug-ins' windows and the plug-ins that sound.
class PluginHost
{
public:
    PluginHost() = default;

    juce::AudioProcessorGraph& getGraph() noexcept { return graph; }
    const juce::AudioProcessorGraph& getGraph() const noexcept { return graph; }
    juce::KnownPluginList& getKnownPlugins() noexcept { return knownPluginList; }
    const juce::KnownPluginList& getKnownPlugins() const noexcept { return knownPluginList; }
    juce::AudioPluginFormatManager& getFormats() noexcept { return formatManager; }
    const juce::AudioPluginFormatManager& getFormats() const noexcept { return formatManager; }
    // The built-in instruments' descriptions.
    juce::OwnedArray<juce::PluginDescription>& getInternalTypes() noexcept { return internalTypes; }
    const juce::OwnedArray<juce::PluginDescription>& getInternalTypes() const noexcept
    {
        return internalTypes;
    }
    juce::OwnedArray<PluginWindow>& getWindows() noexcept { return pluginWindows; }
    const juce::OwnedArray<PluginWindow>& getWindows() const noexcept { return pluginWindows; }
    SoundingPlugins& getSoundingPlugins() noexcept { return soundingPlugins; }

    // The graph's audio input, audio output and MIDI input nodes; none before the first
    // preparation and after the graph is cleared.
    using NodePtr = juce::AudioProcessorGraph::Node::Ptr;
    NodePtr getAudioInputNode() const noexcept { return audioInputNode; }
    NodePtr getAudioOutputNode() const noexcept { return audioOutputNode; }
    NodePtr getMidiInputNode() const noexcept { return midiInputNode; }
    bool hasIONodes() const noexcept
    {
        return audioInputNode != nullptr && audioOutputNode != nullptr && midiInputNode != nullptr;
    }
    void setIONodes (NodePtr audioInput, NodePtr audioOutput, NodePtr midiInput);
    void clearIONodes();

private:
    juce::OwnedArray<juce::PluginDescription> internalTypes;
    juce::AudioProcessorGraph graph;
    NodePtr audioInputNode, audioOutputNode, midiInputNode;
    juce::KnownPluginList knownPluginList;
    juce::AudioPluginFormatManager formatManager;
    // One window per plug-in node; declared after the graph, the list and the formats, so that the
    // windows and the editors they hold go first.
    juce::OwnedArray<PluginWindow> pluginWindows;
    // Holds the nodes it plays: declared after the graph and the formats, so that they outlive it.
    SoundingPlugins soundingPlugins;

    JUCE_DECLARE_NON_COPYABLE (PluginHost)
};
