#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

class KestrovaAudioProcessor;

// The plug-in graph of the presets: the input and output nodes, and one plug-in node per preset. Which
// node belongs to which PLUGIN child is kept here, never read back from the tree: a "node_id" that came
// from a file, a saved state or a controller names nothing of this graph.
class PresetGraph
{
public:
    explicit PresetGraph (KestrovaAudioProcessor& processor);

    void createIONodes();
    bool isPluginNode (const juce::AudioProcessorGraph::Node& node) const;

    juce::AudioProcessorGraph::Node::Ptr getNodeForPreset (const juce::ValueTree& preset) const;
    juce::AudioProcessorGraph::Node::Ptr findNodeForPlugin (const juce::AudioProcessor* plugin) const;

    // Creates the plug-ins of the bank's presets that have none yet.
    void instantiatePresetPlugins();
    // Creates the plug-in in the background, adds its node and patches it in.
    void addPluginAndPatch (const juce::PluginDescription& description, const juce::ValueTree& preset);
    bool storePluginState (juce::ValueTree preset);
    // The same for a PLUGIN node that has left its preset and still has its plug-in.
    bool storePluginNodeState (juce::ValueTree plugin);
    void removePluginNode (const juce::ValueTree& plugin);
    // Removes the nodes of every preset of the bank, with one rebuild of the graph.
    void removeBankPluginNodes (const juce::ValueTree& bank);
    // Stops listening to every plug-in and empties the graph, while everything they may call stands.
    void clear();

private:
    void addCreatedPluginNode (std::unique_ptr<juce::AudioPluginInstance> instance, juce::ValueTree preset,
                               const juce::PluginDescription& description, const juce::String& error);
    void connectPluginNode (juce::AudioProcessorGraph::NodeID node);
    // The framework rebuilds the graph's rendering sequence after every change made at once, at a
    // cost that grows with the graph: changes are deferred, and each operation ends with one rebuild,
    // before its nodes are handed to the switcher.
    void rebuild();
    bool detachPluginNode (const juce::ValueTree& plugin);
    void playFirstBlock (juce::AudioPluginInstance& instance) const;

    struct PluginNode
    {
        juce::ValueTree plugin;
        juce::AudioProcessorGraph::Node::Ptr node;
    };

    static constexpr auto deferred = juce::AudioProcessorGraph::UpdateKind::async;

    KestrovaAudioProcessor& owner;
    std::vector<PluginNode> pluginNodes;
};
