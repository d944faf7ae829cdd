#include "processor/PresetGraph.h"

#include "core/IdentifiersBluetooth.h"
#include "core/IdentifiersModel.h"
#include "core/Log.h"
#include "core/SavedTreeReader.h"
#include "core/Utf8Check.h"
#include "processor/KestrovaAudioProcessor.h"

namespace
{
constexpr int midiChannelIndex = juce::AudioProcessorGraph::midiChannelIndex;
}

PresetGraph::PresetGraph (KestrovaAudioProcessor& processor)
    : owner (processor)
{
}

void PresetGraph::connectPluginNode (juce::AudioProcessorGraph::NodeID node)
{
    auto& graph = owner.graph;
    const auto input = owner.audioInputNode->nodeID;
    const auto output = owner.audioOutputNode->nodeID;
    for (int channel = 0; channel < 2; ++channel)
    {
        graph.addConnection ({{input, channel}, {node, channel}}, deferred);
        graph.addConnection ({{node, channel}, {output, channel}}, deferred);
    }
    graph.addConnection ({{owner.midiInputNode->nodeID, midiChannelIndex}, {node, midiChannelIndex}},
                         deferred);
}

void PresetGraph::rebuild()
{
    // The framework has no call for it: a synchronous change that changes nothing rebuilds.
    owner.graph.removeIllegalConnections (juce::AudioProcessorGraph::UpdateKind::sync);
}

bool PresetGraph::isPluginNode (const juce::AudioProcessorGraph::Node& node) const
{
    return &node != owner.audioInputNode.get() && &node != owner.audioOutputNode.get() &&
           &node != owner.midiInputNode.get();
}

void PresetGraph::playFirstBlock (juce::AudioPluginInstance& instance) const
{
    // The framework's VST3 host sizes some of its buffers in a plug-in's first block, and grows its
    // event lists to the most events a block has brought: that block is played here, with as many
    // events as a block can bring (every channel's notes turned off, then keys released), so that
    // the audio thread never plays a first block nor grows a list.
    const auto sampleRate = owner.graph.getSampleRate() > 0.0 ? owner.graph.getSampleRate() : 44100.0;
    const auto blockSize = owner.graph.getBlockSize() > 0 ? owner.graph.getBlockSize() : 512;
    instance.setRateAndBufferSizeDetails (sampleRate, blockSize);
    instance.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> silence (
        juce::jmax (1, instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels()), blockSize);
    silence.clear();
    juce::MidiBuffer mostEvents;
    for (int channel = 1; channel <= 16; ++channel)
        mostEvents.addEvent (juce::MidiMessage::allNotesOff (channel), 0);
    for (int key = 0; mostEvents.getNumEvents() < SoundingPlugins::maximumEventsPerBlock; ++key)
        mostEvents.addEvent (juce::MidiMessage::noteOff (key / 128 % 16 + 1, key % 128), 0);
    instance.processBlock (silence, mostEvents);
}

void PresetGraph::createIONodes()
{
    using IOProcessor = juce::AudioProcessorGraph::AudioGraphIOProcessor;

    if (owner.audioInputNode != nullptr && owner.audioOutputNode != nullptr && owner.midiInputNode != nullptr)
        return;

    auto& graph = owner.graph;
    if (owner.audioInputNode == nullptr)
        owner.audioInputNode =
            graph.addNode (std::make_unique<IOProcessor> (IOProcessor::audioInputNode), {}, deferred);
    if (owner.audioOutputNode == nullptr)
        owner.audioOutputNode =
            graph.addNode (std::make_unique<IOProcessor> (IOProcessor::audioOutputNode), {}, deferred);
    if (owner.midiInputNode == nullptr)
        owner.midiInputNode =
            graph.addNode (std::make_unique<IOProcessor> (IOProcessor::midiInputNode), {}, deferred);

    // Plug-in nodes made before the first device start were left unconnected.
    for (auto* node : graph.getNodes())
        if (isPluginNode (*node))
            connectPluginNode (node->nodeID);
    rebuild();
}

juce::AudioProcessorGraph::Node::Ptr PresetGraph::getNodeForPreset (const juce::ValueTree& preset) const
{
    const auto plugin = preset.getChildWithName (IDs::PLUGIN);
    if (!plugin.isValid())
        return nullptr;

    const auto entry = std::find_if (pluginNodes.begin(), pluginNodes.end(),
                                     [&] (const auto& e) { return e.plugin == plugin; });
    if (entry == pluginNodes.end() || owner.graph.getNodeForId (entry->node->nodeID) != entry->node)
        return nullptr;
    return entry->node;
}

juce::AudioProcessorGraph::Node::Ptr PresetGraph::findNodeForPlugin (const juce::AudioProcessor* plugin) const
{
    for (auto* node : owner.graph.getNodes())
        if (node->getProcessor() == plugin)
            return node;
    return nullptr;
}

void PresetGraph::instantiatePresetPlugins()
{
    for (auto preset : owner.state.getChildWithName (IDs::PRESET_BANK))
    {
        const auto plugin = preset.getChildWithName (IDs::PLUGIN);
        if (!plugin.isValid() || getNodeForPreset (preset) != nullptr)
            continue;

        const auto description = owner.pluginCatalogue.getPluginDescription (plugin);
        if (description && !owner.pluginCatalogue.hasFormatFor (*description))
        {
            logMessage ("No plugin format {} for preset: \n{}", description->pluginFormatName,
                        preset.toXmlString());
        }
        else if (description)
        {
            juce::String error;
            auto instance = owner.formatManager.createPluginInstance (
                *description, owner.graph.getSampleRate(), owner.graph.getBlockSize(), error);
            addCreatedPluginNode (std::move (instance), preset, *description, error);
        }
        else
        {
            logMessage ("Couldn't load plugin description for preset: \n" + preset.toXmlString());
        }
    }

    rebuild();
    owner.presetSwitcher.requestRepatch();
    owner.pluginWindowControl.showCurrentIfOpenByDefault (true);
}

void PresetGraph::addPluginAndPatch (const juce::PluginDescription& description,
                                     const juce::ValueTree& preset)
{
    // Without the plug-in's format (the built-in instruments' format while it is not registered)
    // there is nothing to create; the preset keeps its plug-in data for a later run.
    if (!owner.pluginCatalogue.hasFormatFor (description))
    {
        logMessage ("No plugin format {} for preset: \n{}", description.pluginFormatName,
                    preset.toXmlString());
        return;
    }

    owner.formatManager.createPluginInstanceAsync (
        description, owner.graph.getSampleRate(), owner.graph.getBlockSize(),
        [weak = juce::WeakReference<KestrovaAudioProcessor> (&owner), description,
         preset] (std::unique_ptr<juce::AudioPluginInstance> instance, const juce::String& error)
        {
            if (weak == nullptr)
                return;
            // A preset that left the model while its plug-in was made would keep a node nothing removes;
            // if it comes back (an undo), it is given a new one then.
            if (!preset.isAChildOf (weak->state))
            {
                logMessage ("Plug-in {} made for a preset that is gone; it is dropped", description.name);
                return;
            }
            weak->presetGraph.addCreatedPluginNode (std::move (instance), preset, description, error);
            weak->presetGraph.rebuild();
            weak->presetSwitcher.requestRepatch();
        });
}

void PresetGraph::addCreatedPluginNode (std::unique_ptr<juce::AudioPluginInstance> instance,
                                        juce::ValueTree preset, const juce::PluginDescription& description,
                                        const juce::String& error)
{
    if (instance == nullptr)
    {
        logMessage ("Error creating filter: " + error);
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon,
                                                "Couldn't create filter", error, {});
        return;
    }

    instance->enableAllBuses();
    playFirstBlock (*instance);
    auto* plugin = instance.get();
    const auto node = owner.graph.addNode (std::move (instance), {}, deferred);
    if (node == nullptr)
        return;
    // Silent until it is patched in: a plug-in of another preset never sounds.
    node->setBypassed (true);

    logMessage ("Node added: " + plugin->getName());
    logMessage ("Num nodes: " + juce::String (owner.graph.getNumNodes()));

    if (owner.audioInputNode != nullptr && owner.audioOutputNode != nullptr && owner.midiInputNode != nullptr)
        connectPluginNode (node->nodeID);

    plugin->addListener (&owner);

    auto pluginTree = preset.getChildWithName (IDs::PLUGIN);
    const auto isNewPlugin = !pluginTree.isValid();
    if (isNewPlugin)
    {
        pluginTree = juce::ValueTree (IDs::PLUGIN);
        pluginTree.setProperty (IDs::id, description.createIdentifierString(), nullptr);
        pluginTree.setProperty (IDs::name, withWellFormedCharacters (description.name), nullptr);
        pluginTree.setProperty (IDs::version, withWellFormedCharacters (description.version), nullptr);
    }
    else if (pluginTree.hasProperty (IDs::state)) // without one the plug-in keeps its own defaults
    {
        if (const auto pluginState = decodeMemoryBlockText (pluginTree[IDs::state].toString()))
        {
            // What the plug-in reports of its own restore is not the user touching a parameter.
            const ParameterLearn::ScopedRestore restoring (owner.parameterLearn, *plugin);
            plugin->setStateInformation (pluginState->getData(), (int) pluginState->getSize());
            pluginTree.removeProperty (IDs::state, nullptr);
        }
        else
        {
            logMessage ("Failed to restore plugin state\n" + preset.toXmlString());
        }
    }
    // Which node plays the plug-in is no edit of the user's: an undo never takes it back.
    pluginTree.setProperty (IDs::node_id, (int) node->nodeID.uid, nullptr);

    // Recorded before a new PLUGIN is inserted, so that the child-added listener finds its node and
    // makes no second one.
    std::erase_if (pluginNodes, [&] (const auto& entry) { return entry.plugin == pluginTree; });
    pluginNodes.push_back ({pluginTree, node});
    if (isNewPlugin)
        preset.addChild (pluginTree, 0, &owner.undoManager);

    owner.pluginWindowControl.createWindow (preset, node);
    owner.sendChangeMessage();
}

bool PresetGraph::storePluginState (juce::ValueTree preset)
{
    return getNodeForPreset (preset) != nullptr &&
           storePluginNodeState (preset.getChildWithName (IDs::PLUGIN));
}

bool PresetGraph::storePluginNodeState (juce::ValueTree plugin)
{
    const auto entry = std::find_if (pluginNodes.begin(), pluginNodes.end(),
                                     [&] (const auto& e) { return e.plugin == plugin; });
    if (entry == pluginNodes.end())
        return false;

    juce::MemoryBlock block;
    entry->node->getProcessor()->getStateInformation (block);
    plugin.setProperty (IDs::state, block.toBase64Encoding(), nullptr);
    return true;
}

void PresetGraph::removePluginNode (const juce::ValueTree& plugin)
{
    if (!detachPluginNode (plugin))
        return;
    rebuild();
    owner.presetSwitcher.requestRepatch();
}

void PresetGraph::removeBankPluginNodes (const juce::ValueTree& bank)
{
    auto removed = false;
    for (const auto& preset : bank)
        removed = detachPluginNode (preset.getChildWithName (IDs::PLUGIN)) || removed;
    if (!removed)
        return;
    rebuild();
    owner.presetSwitcher.requestRepatch();
}

bool PresetGraph::detachPluginNode (const juce::ValueTree& plugin)
{
    const auto entry = std::find_if (pluginNodes.begin(), pluginNodes.end(),
                                     [&] (const auto& e) { return e.plugin == plugin; });
    if (entry == pluginNodes.end())
        return false;

    const auto node = entry->node;
    pluginNodes.erase (entry);
    owner.pluginWindowControl.deleteWindow (node.get());
    node->getProcessor()->removeListener (&owner);
    owner.graph.removeNode (node->nodeID, deferred);
    return true;
}

void PresetGraph::clear()
{
    for (const auto& entry : pluginNodes)
        entry.node->getProcessor()->removeListener (&owner);
    pluginNodes.clear();
    owner.soundingPlugins.clear();
    owner.audioInputNode = owner.audioOutputNode = owner.midiInputNode = nullptr;
    owner.graph.clear();
}
