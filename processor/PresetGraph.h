#pragma once

#include "processor/PresetNodes.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>
#include <vector>

class MessageLoopTurns;
class ParameterLearn;
class PluginCatalogue;
class PluginHost;
class ProcessorModel;

// The plug-in graph of the presets: the input and output nodes, and one plug-in node per preset. Which
// node belongs to which PLUGIN child is kept here, never read back from the tree: a "node_id" that came
// from a file, a saved state or a controller names nothing of this graph.
class PresetGraph final : public PresetNodes
{
public:
    // What the graph tells when plug-in nodes come and go. Message thread.
    class Events
    {
    public:
        virtual ~Events() = default;

        // A node was made for the preset's plug-in and is in the graph.
        virtual void pluginNodeAdded (const juce::ValueTree& preset,
                                      juce::AudioProcessorGraph::Node::Ptr node) = 0;
        // The node is about to leave the graph.
        virtual void pluginNodeRemoved (const juce::AudioProcessorGraph::Node* node) = 0;
        // Nodes came or went: the current preset may sound through another node.
        virtual void nodesChanged() = 0;
        // The plug-ins of the bank's presets are made.
        virtual void presetPluginsMade() = 0;
    };

    // The plug-ins made report their parameter changes to pluginListener.
    PresetGraph (PluginHost& plugins, ProcessorModel& model, const PluginCatalogue& catalogue,
                 ParameterLearn& learn, juce::AudioProcessorListener& pluginListener, Events& events);
    ~PresetGraph() override;

    void createIONodes();
    bool isPluginNode (const juce::AudioProcessorGraph::Node& node) const override;

    juce::AudioProcessorGraph::Node::Ptr getNodeForPreset (const juce::ValueTree& preset) const override;
    juce::AudioProcessorGraph::Node::Ptr findNodeForPlugin (const juce::AudioProcessor* plugin) const;

    // The plug-ins are prepared here, not by the framework's graph, which is never played: preparing it
    // would have it build a rendering sequence over every node after each change. A plug-in is
    // prepared when it is made, and again whenever the device's settings change; the audio thread
    // skips it meanwhile.
    struct PlaySettings
    {
        double sampleRate = 0.0;
        int blockSize = 0;
        juce::AudioProcessor::ProcessingPrecision precision = juce::AudioProcessor::singlePrecision;

        bool operator== (const PlaySettings&) const = default;
    };
    void prepareToPlay (const PlaySettings& settings);
    void releaseResources();

    // Creates the plug-ins of the bank's presets that have none yet. A bank of many is loaded a few
    // plug-ins at a time between the message loop's turns, so that the window keeps answering: the
    // current preset's plug-in first, which plays at once. Meanwhile the model's root tells how far the
    // load is.
    void instantiatePresetPlugins();
    bool isLoadingBank() const noexcept { return bankLoad != nullptr; }
    // Creates the plug-in in the background, adds its node and patches it in.
    void addPluginAndPatch (const juce::PluginDescription& description, const juce::ValueTree& preset);
    bool storePluginState (juce::ValueTree preset);
    // The same for a PLUGIN node that has left its preset and still has its plug-in.
    bool storePluginNodeState (juce::ValueTree plugin);
    void removePluginNode (const juce::ValueTree& plugin);
    // Removes the nodes of every preset of the bank: they are no longer the presets', and leave the graph
    // with their plug-ins and windows a few at a time in later turns.
    void removeBankPluginNodes (const juce::ValueTree& bank);
    // Stops listening to every plug-in and empties the graph, while everything they may call stands.
    void clear();

    // At most this many plug-ins are made in one turn of the message loop, and no more once the turn has
    // taken batchMs.
    static constexpr int pluginsPerBatch = 4;
    static constexpr double batchMs = 8.0;

private:
    class BankLoad;
    struct MadePlugin
    {
        juce::ValueTree preset;
        juce::PluginDescription description;
        std::unique_ptr<juce::AudioPluginInstance> instance;
        bool stateRestored = false;
    };

    // The instance of the preset's plug-in, ready to play and with its saved state; null when there is
    // none to make (logged and told).
    std::optional<MadePlugin> makePlugin (const juce::ValueTree& preset);
    // Makes the preset's plug-in and adds its node; false when there was none to make.
    bool makeAndAddPlugin (const juce::ValueTree& preset);
    void continueBankLoad();
    void finishBankLoad();
    void addCreatedPluginNode (std::unique_ptr<juce::AudioPluginInstance> instance, juce::ValueTree preset,
                               const juce::PluginDescription& description, const juce::String& error);
    // Its buses enabled, prepared and its saved state restored; true when it was.
    bool preparePlugin (juce::AudioPluginInstance& instance, const juce::ValueTree& preset);
    void addPreparedPluginNode (MadePlugin made);
    void connectPluginNode (juce::AudioProcessorGraph::NodeID node);
    bool detachPluginNode (const juce::ValueTree& plugin);
    // The node of the PLUGIN child, no longer a preset's nor heard; null when it has none.
    juce::AudioProcessorGraph::Node::Ptr takePluginNode (const juce::ValueTree& plugin);
    // Takes a few of the nodes a removed bank left out of the graph, with their windows and plug-ins.
    void retireSome();
    // Prepared with the device's settings (or the usual ones before the device starts), and its first
    // block played.
    void prepareAndPlayFirstBlock (juce::AudioProcessor& plugin) const;
    // Released and prepared again with the device's settings; the audio thread skips it meanwhile.
    void prepareAgain (juce::AudioProcessor& plugin) const;

    struct PluginNode
    {
        juce::ValueTree plugin;
        juce::AudioProcessorGraph::Node::Ptr node;
    };

    // Without settings to prepare with, the graph's own update after a change builds nothing; deferred,
    // it runs once after many changes.
    static constexpr auto deferred = juce::AudioProcessorGraph::UpdateKind::async;

    PluginHost& plugins;
    ProcessorModel& model;
    const PluginCatalogue& catalogue;
    ParameterLearn& learn;
    juce::AudioProcessorListener& pluginListener;
    Events& events;
    std::vector<PluginNode> pluginNodes;
    std::unique_ptr<BankLoad> bankLoad;
    // The nodes of a removed bank, still to let go of, and the turns that do it.
    std::vector<juce::AudioProcessorGraph::Node::Ptr> retiring;
    std::unique_ptr<MessageLoopTurns> retirement;
    // What a plug-in's first block brings.
    const juce::MidiBuffer firstBlockEvents;
    // None before the device starts and after it stops.
    std::optional<PlaySettings> playSettings;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PresetGraph)
};
