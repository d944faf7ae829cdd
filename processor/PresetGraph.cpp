#include "processor/PresetGraph.h"

#include "core/IdentifiersBluetooth.h"
#include "core/IdentifiersModel.h"
#include "core/Log.h"
#include "core/ModelViews.h"
#include "core/SettingsFileSaving.h"
#include "core/Utf8Check.h"
#include "processor/BackgroundAlerts.h"
#include "processor/BankLoadingMark.h"
#include "processor/MessageLoopTurns.h"
#include "processor/ParameterLearn.h"
#include "processor/PluginCatalogue.h"
#include "processor/PluginHost.h"
#include "processor/ProcessorModel.h"

#include <utility>

namespace
{
constexpr int midiChannelIndex = juce::AudioProcessorGraph::midiChannelIndex;

void reportCreationError (const juce::String& error)
{
    logMessage ("Error creating filter: " + error);
    showWarningAlertAsync ("Couldn't create filter", error);
}

// Every channel's notes turned off, then keys released, up to the most events a block can bring. Made
// once: the buffer finds each event's place by walking those before it.
juce::MidiBuffer makeFirstBlockEvents()
{
    juce::MidiBuffer events;
    for (int channel = 1; channel <= 16; ++channel)
        events.addEvent (juce::MidiMessage::allNotesOff (channel), 0);
    for (int key = 0; key < SoundingPlugins::maximumEventsPerBlock - 16; ++key)
        events.addEvent (juce::MidiMessage::noteOff (key / 128 % 16 + 1, key % 128), 0);
    return events;
}
} // namespace

PresetGraph::PresetGraph (PluginHost& pluginHost, ProcessorModel& processorModel,
                          const PluginCatalogue& pluginCatalogue, ParameterLearn& parameterLearn,
                          juce::AudioProcessorListener& listener, Events& graphEvents)
    : plugins (pluginHost)
    , model (processorModel)
    , catalogue (pluginCatalogue)
    , learn (parameterLearn)
    , pluginListener (listener)
    , events (graphEvents)
    , firstBlockEvents (makeFirstBlockEvents())
{
}

void PresetGraph::connectPluginNode (juce::AudioProcessorGraph::NodeID node)
{
    auto& graph = plugins.getGraph();
    const auto input = plugins.getAudioInputNode()->nodeID;
    const auto output = plugins.getAudioOutputNode()->nodeID;
    for (int channel = 0; channel < 2; ++channel)
    {
        graph.addConnection ({{input, channel}, {node, channel}}, deferred);
        graph.addConnection ({{node, channel}, {output, channel}}, deferred);
    }
    graph.addConnection ({{plugins.getMidiInputNode()->nodeID, midiChannelIndex}, {node, midiChannelIndex}},
                         deferred);
}

bool PresetGraph::isPluginNode (const juce::AudioProcessorGraph::Node& node) const
{
    return &node != plugins.getAudioInputNode().get() && &node != plugins.getAudioOutputNode().get() &&
           &node != plugins.getMidiInputNode().get();
}

// The plug-ins still to make of a bank, in the order they are made.
class PresetGraph::BankLoad final
{
public:
    BankLoad (PresetGraph& graph, juce::ValueTree bankToLoad, std::vector<juce::ValueTree> presets)
        : bank (std::move (bankToLoad))
        , waiting (std::move (presets))
        , turns ([&graph] { graph.continueBankLoad(); })
    {
    }

    void continueLater() const { turns.request(); }

    const juce::ValueTree bank;
    std::vector<juce::ValueTree> waiting;
    std::size_t next = 0;

private:
    const MessageLoopTurns turns;

    JUCE_DECLARE_NON_COPYABLE (BankLoad)
};

void PresetGraph::prepareToPlay (const PlaySettings& settings)
{
    if (playSettings == settings)
        return;
    playSettings = settings;
    for (const auto& entry : pluginNodes)
        prepareAgain (*entry.node->getProcessor());
}

void PresetGraph::releaseResources()
{
    if (!playSettings)
        return;
    playSettings.reset();
    for (const auto& entry : pluginNodes)
    {
        auto& plugin = *entry.node->getProcessor();
        plugin.suspendProcessing (true);
        plugin.releaseResources();
        plugin.suspendProcessing (false);
    }
}

void PresetGraph::prepareAgain (juce::AudioProcessor& plugin) const
{
    // Suspended, it sits out the audio thread's blocks, and one under way ends first.
    plugin.suspendProcessing (true);
    plugin.releaseResources();
    prepareAndPlayFirstBlock (plugin);
    plugin.suspendProcessing (false);
}

void PresetGraph::prepareAndPlayFirstBlock (juce::AudioProcessor& plugin) const
{
    const auto settings = playSettings.value_or (
        PlaySettings{plugins.getGraph().getSampleRate() > 0.0 ? plugins.getGraph().getSampleRate() : 44100.0,
                     plugins.getGraph().getBlockSize() > 0 ? plugins.getGraph().getBlockSize() : 512});
    plugin.setProcessingPrecision (plugin.supportsDoublePrecisionProcessing()
                                       ? settings.precision
                                       : juce::AudioProcessor::singlePrecision);
    plugin.setRateAndBufferSizeDetails (settings.sampleRate, settings.blockSize);
    plugin.prepareToPlay (settings.sampleRate, settings.blockSize);

    // The framework's VST3 host sizes some of its buffers in a plug-in's first block, and grows its
    // event lists to the most events a block has brought: that block is played here, with as many
    // events as a block can bring, so that the audio thread never plays a first block nor grows a list.
    juce::AudioBuffer<float> silence (
        juce::jmax (1, plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels()),
        settings.blockSize);
    silence.clear();
    auto midi = firstBlockEvents;
    plugin.processBlock (silence, midi);
}

void PresetGraph::createIONodes()
{
    using IOProcessor = juce::AudioProcessorGraph::AudioGraphIOProcessor;

    if (plugins.hasIONodes())
        return;

    auto& graph = plugins.getGraph();
    const auto made = [&graph] (IOProcessor::IODeviceType type, juce::AudioProcessorGraph::Node::Ptr node)
    { return node != nullptr ? node : graph.addNode (std::make_unique<IOProcessor> (type), {}, deferred); };
    // In this order, so that the nodes keep their ids.
    auto audioInput = made (IOProcessor::audioInputNode, plugins.getAudioInputNode());
    auto audioOutput = made (IOProcessor::audioOutputNode, plugins.getAudioOutputNode());
    auto midiInput = made (IOProcessor::midiInputNode, plugins.getMidiInputNode());
    plugins.setIONodes (std::move (audioInput), std::move (audioOutput), std::move (midiInput));

    // Plug-in nodes made before the first device start were left unconnected.
    for (auto* node : graph.getNodes())
        if (isPluginNode (*node))
            connectPluginNode (node->nodeID);
}

juce::AudioProcessorGraph::Node::Ptr PresetGraph::getNodeForPreset (const juce::ValueTree& preset) const
{
    const auto plugin = preset.getChildWithName (IDs::PLUGIN);
    if (!plugin.isValid())
        return nullptr;

    const auto entry = std::find_if (pluginNodes.begin(), pluginNodes.end(),
                                     [&] (const auto& e) { return e.plugin == plugin; });
    if (entry == pluginNodes.end() || plugins.getGraph().getNodeForId (entry->node->nodeID) != entry->node)
        return nullptr;
    return entry->node;
}

juce::AudioProcessorGraph::Node::Ptr PresetGraph::findNodeForPlugin (const juce::AudioProcessor* plugin) const
{
    for (auto* node : plugins.getGraph().getNodes())
        if (node->getProcessor() == plugin)
            return node;
    return nullptr;
}

PresetGraph::~PresetGraph() = default;

void PresetGraph::instantiatePresetPlugins()
{
    const auto bank = model.getState().getChildWithName (IDs::PRESET_BANK);
    // A load under way covers the presets it found; those added since make their plug-ins themselves.
    if (bankLoad != nullptr && bankLoad->bank == bank)
        return;
    // What the load of a bank that has gone made goes with it.
    bankLoad.reset();

    std::vector<juce::ValueTree> waiting;
    for (const auto& preset : bank)
        if (preset.getChildWithName (IDs::PLUGIN).isValid() && getNodeForPreset (preset) == nullptr)
            waiting.push_back (preset);

    // The current preset's plug-in first, so that it plays at once.
    const auto current = std::find (waiting.begin(), waiting.end(), model.getCurrentPreset());
    if (current != waiting.end())
        std::rotate (waiting.begin(), current, current + 1);

    if ((int) waiting.size() < BankLoadingMark::slowLoadPlugins)
    {
        for (const auto& preset : waiting)
            makeAndAddPlugin (preset);
        events.presetPluginsMade();
        return;
    }

    bankLoad = std::make_unique<BankLoad> (*this, bank, std::move (waiting));
    model.getState().setProperty (bankLoadingTotal, (int) bankLoad->waiting.size(), nullptr);
    model.getState().setProperty (bankLoading, 0, nullptr);
    continueBankLoad();
}

void PresetGraph::continueBankLoad()
{
    auto& load = *bankLoad;
    // A bank taken away while it loaded leaves nothing behind.
    if (!load.bank.isAChildOf (model.getState()))
    {
        bankLoad.reset();
        model.getState().removeProperty (bankLoading, nullptr);
        model.getState().removeProperty (bankLoadingTotal, nullptr);
        return;
    }

    // A preset chosen while the bank loads is made next.
    const auto current = model.getCurrentPreset();
    if (const auto waiting =
            std::find (load.waiting.begin() + (std::ptrdiff_t) load.next, load.waiting.end(), current);
        waiting != load.waiting.end())
        std::rotate (load.waiting.begin() + (std::ptrdiff_t) load.next, waiting, waiting + 1);

    // Each plug-in joins the graph, with its window, in the turn it is made: joining them all at the
    // end would hold the message loop for as long as their windows take.
    const auto started = juce::Time::getMillisecondCounterHiRes();
    for (int count = 0; load.next < load.waiting.size() && count < pluginsPerBatch &&
                        juce::Time::getMillisecondCounterHiRes() - started < batchMs;
         ++count)
    {
        const auto preset = load.waiting[load.next++];
        // A preset removed meanwhile has nothing to make.
        if (!preset.isAChildOf (load.bank) || getNodeForPreset (preset) != nullptr)
            continue;
        // The others stay silent until they are chosen.
        if (makeAndAddPlugin (preset) && preset == current)
            events.nodesChanged();
    }

    model.getState().setProperty (bankLoading, (int) load.next, nullptr);
    if (load.next < load.waiting.size())
        load.continueLater();
    else
        finishBankLoad();
}

void PresetGraph::finishBankLoad()
{
    bankLoad.reset();
    events.presetPluginsMade();
    model.getState().removeProperty (bankLoading, nullptr);
    model.getState().removeProperty (bankLoadingTotal, nullptr);
}

bool PresetGraph::makeAndAddPlugin (const juce::ValueTree& preset)
{
    auto made = makePlugin (preset);
    if (made)
        addPreparedPluginNode (std::move (*made));
    return made.has_value();
}

std::optional<PresetGraph::MadePlugin> PresetGraph::makePlugin (const juce::ValueTree& preset)
{
    const auto description = catalogue.getPluginDescription (preset.getChildWithName (IDs::PLUGIN));
    if (!description)
    {
        logMessage ("Couldn't load plugin description for preset: \n" + preset.toXmlString());
        return std::nullopt;
    }
    if (!catalogue.hasFormatFor (*description))
    {
        logMessage ("No plugin format {} for preset: \n{}", description->pluginFormatName,
                    preset.toXmlString());
        return std::nullopt;
    }

    juce::String error;
    auto instance = plugins.getFormats().createPluginInstance (
        *description, plugins.getGraph().getSampleRate(), plugins.getGraph().getBlockSize(), error);
    if (instance == nullptr)
    {
        reportCreationError (error);
        return std::nullopt;
    }

    const auto restored = preparePlugin (*instance, preset);
    return MadePlugin{preset, *description, std::move (instance), restored};
}

void PresetGraph::addPluginAndPatch (const juce::PluginDescription& description,
                                     const juce::ValueTree& preset)
{
    // Without the plug-in's format (the built-in instruments' format while it is not registered)
    // there is nothing to create; the preset keeps its plug-in data for a later run.
    if (!catalogue.hasFormatFor (description))
    {
        logMessage ("No plugin format {} for preset: \n{}", description.pluginFormatName,
                    preset.toXmlString());
        return;
    }

    plugins.getFormats().createPluginInstanceAsync (
        description, plugins.getGraph().getSampleRate(), plugins.getGraph().getBlockSize(),
        [weak = juce::WeakReference<PresetGraph> (this), description,
         preset] (std::unique_ptr<juce::AudioPluginInstance> instance, const juce::String& error)
        {
            if (weak == nullptr)
                return;
            // A preset that left the model while its plug-in was made would keep a node nothing removes;
            // if it comes back (an undo), it is given a new one then.
            if (!preset.isAChildOf (weak->model.getState()))
            {
                logMessage ("Plug-in {} made for a preset that is gone; it is dropped", description.name);
                return;
            }
            weak->addCreatedPluginNode (std::move (instance), preset, description, error);
            weak->events.nodesChanged();
        });
}

void PresetGraph::addCreatedPluginNode (std::unique_ptr<juce::AudioPluginInstance> instance,
                                        juce::ValueTree preset, const juce::PluginDescription& description,
                                        const juce::String& error)
{
    if (instance == nullptr)
    {
        reportCreationError (error);
        return;
    }

    const auto restored = preparePlugin (*instance, preset);
    addPreparedPluginNode ({preset, description, std::move (instance), restored});
}

bool PresetGraph::preparePlugin (juce::AudioPluginInstance& instance, const juce::ValueTree& preset)
{
    instance.enableAllBuses();
    prepareAndPlayFirstBlock (instance);

    const model::Plugin plugin (preset.getChildWithName (IDs::PLUGIN));
    // Without a state the plug-in keeps its own defaults.
    if (!plugin.hasSavedState())
        return false;

    const auto pluginState = plugin.savedState();
    if (!pluginState)
    {
        logMessage ("Failed to restore plugin state\n" + preset.toXmlString());
        return false;
    }

    // What the plug-in reports of its own restore is not the user touching a parameter.
    const ParameterLearn::ScopedRestore restoring (learn, instance);
    instance.setStateInformation (pluginState->getData(), (int) pluginState->getSize());
    return true;
}

void PresetGraph::addPreparedPluginNode (MadePlugin made)
{
    auto* plugin = made.instance.get();
    const auto node = plugins.getGraph().addNode (std::move (made.instance), {}, deferred);
    if (node == nullptr)
        return;
    // Silent until it is patched in: a plug-in of another preset never sounds.
    node->setBypassed (true);

    logMessage ("Node added: " + plugin->getName());
    logMessage ("Num nodes: " + juce::String (plugins.getGraph().getNumNodes()));

    if (plugins.hasIONodes())
        connectPluginNode (node->nodeID);

    plugin->addListener (&pluginListener);

    auto preset = made.preset;
    auto pluginTree = preset.getChildWithName (IDs::PLUGIN);
    const auto isNewPlugin = !pluginTree.isValid();
    if (isNewPlugin)
    {
        pluginTree = juce::ValueTree (IDs::PLUGIN);
        pluginTree.setProperty (IDs::id, made.description.createIdentifierString(), nullptr);
        pluginTree.setProperty (IDs::name, withWellFormedCharacters (made.description.name), nullptr);
        pluginTree.setProperty (IDs::version, withWellFormedCharacters (made.description.version), nullptr);
    }
    else if (made.stateRestored)
    {
        // The plug-in holds it now; a save asks it again.
        pluginTree.removeProperty (IDs::state, nullptr);
    }
    // Which node plays the plug-in is no edit of the user's: an undo never takes it back.
    pluginTree.setProperty (IDs::node_id, (int) node->nodeID.uid, nullptr);

    // Recorded before a new PLUGIN is inserted, so that the child-added listener finds its node and
    // makes no second one.
    std::erase_if (pluginNodes, [&] (const auto& entry) { return entry.plugin == pluginTree; });
    pluginNodes.push_back ({pluginTree, node});
    if (isNewPlugin)
        preset.addChild (pluginTree, 0, &model.getUndoManager());

    events.pluginNodeAdded (preset, node);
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
    plugin.setProperty (IDs::state, memoryBlockText (block), nullptr);
    return true;
}

void PresetGraph::removePluginNode (const juce::ValueTree& plugin)
{
    if (!detachPluginNode (plugin))
        return;
    events.nodesChanged();
}

void PresetGraph::removeBankPluginNodes (const juce::ValueTree& bank)
{
    // The bank's nodes are no longer its presets' at once; they leave the graph with their plug-ins and
    // windows a few at a time in turns of their own, as a bank's are made: a large bank's all at once
    // would hold the window for seconds.
    const auto before = retiring.size();
    for (const auto& preset : bank)
        if (auto node = takePluginNode (preset.getChildWithName (IDs::PLUGIN)))
            retiring.push_back (std::move (node));
    if (retiring.size() == before)
        return;
    events.nodesChanged();

    if (retirement == nullptr)
        retirement = std::make_unique<MessageLoopTurns> ([this] { retireSome(); });
    retirement->request();
}

void PresetGraph::retireSome()
{
    const auto started = juce::Time::getMillisecondCounterHiRes();
    for (int count = 0; !retiring.empty() && count < pluginsPerBatch &&
                        juce::Time::getMillisecondCounterHiRes() - started < batchMs;
         ++count)
    {
        const auto node = std::move (retiring.back());
        retiring.pop_back();
        events.pluginNodeRemoved (node.get());
        // Each removal walks every connection of the graph: a bank's at once is quadratic.
        plugins.getGraph().removeNode (node->nodeID, deferred);
    }

    // What the plug-ins were made of is the allocator's to give back to the system, on a thread of its own.
    if (!retiring.empty())
        retirement->request();
}

bool PresetGraph::detachPluginNode (const juce::ValueTree& plugin)
{
    const auto node = takePluginNode (plugin);
    if (node == nullptr)
        return false;
    events.pluginNodeRemoved (node.get());
    plugins.getGraph().removeNode (node->nodeID, deferred);
    return true;
}

juce::AudioProcessorGraph::Node::Ptr PresetGraph::takePluginNode (const juce::ValueTree& plugin)
{
    const auto entry = std::find_if (pluginNodes.begin(), pluginNodes.end(),
                                     [&] (const auto& e) { return e.plugin == plugin; });
    if (entry == pluginNodes.end())
        return nullptr;

    const auto node = entry->node;
    pluginNodes.erase (entry);
    node->getProcessor()->removeListener (&pluginListener);
    return node;
}

void PresetGraph::clear()
{
    bankLoad.reset();
    retirement.reset();
    for (const auto& node : retiring)
        events.pluginNodeRemoved (node.get());
    retiring.clear();
    for (const auto& entry : pluginNodes)
        entry.node->getProcessor()->removeListener (&pluginListener);
    pluginNodes.clear();
    plugins.getSoundingPlugins().clear();
    plugins.clearIONodes();
    plugins.getGraph().clear();
}
