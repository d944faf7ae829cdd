#include "processor/KestrovaAudioProcessor.h"

#include "core/IdentifiersAnalytics.h"
#include "core/IdentifiersBluetooth.h"
#include "core/IdentifiersModel.h"
#include "core/Log.h"
#include "core/MappingText.h"
#include "core/SavedTreeReader.h"
#include "processor/BuiltInInstruments.h"
#include "processor/PresetBank.h"
#include "processor/ProcessorState.h"
#include "processor/ProcessorView.h"

namespace
{
enum TimerIds
{
    undoTransactionTimer = 2,
    // Picks up what the audio thread and the plug-ins' threads leave for the message thread.
    handOverTimer = 6
};

constexpr int midiChannelIndex = juce::AudioProcessorGraph::midiChannelIndex;

juce::ValueTree findPresetWithSelectedId (const juce::ValueTree& bank)
{
    return bank.getChildWithProperty (IDs::id, bank[IDs::selected_id]);
}

// An index past the bank would leave no preset selected; it changes nothing.
void selectPresetAt (juce::ValueTree bank, int index)
{
    if (const auto preset = bank.getChild (index); preset.isValid())
        bank.setProperty (IDs::selected_id, preset[IDs::id], nullptr);
}
} // namespace

KestrovaAudioProcessor::KestrovaAudioProcessor()
    : KestrovaAudioProcessor (createDefaultProcessorServices())
{
}

KestrovaAudioProcessor::KestrovaAudioProcessor (ProcessorServices servicesToUse)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , services (std::move (servicesToUse))
    , lookAndFeel (services.createLookAndFeel != nullptr ? services.createLookAndFeel() : nullptr)
    , logger (createLogger())
    , state (IDs::KESTROVA)
{
    state.setProperty (IDs::version, versionString, nullptr);

    watchedProperties = {IDs::selected_id,
                         IDs::tap_sensitivity,
                         IDs::active,
                         IDs::editing,
                         IDs::points,
                         IDs::yuvo_id,
                         IDs::type,
                         IDs::curve_type,
                         IDs::sensitivity,
                         IDs::use_velocity,
                         IDs::center_value,
                         IDs::aux_midi,
                         IDs::mapping,
                         IDs::mute,
                         IDs::solo,
                         IDs::button_event,
                         IDs::click_type,
                         IDs::yuvofront_output_id,
                         IDs::tap_velocity_output_id,
                         IDs::name,
                         IDs::custom_preset_name,
                         IDs::midi_channel,
                         IDs::midi_bank_msb,
                         IDs::midi_bank_lsb,
                         IDs::midi_program,
                         IDs::accumulative_movements,
                         IDs::MAPPING,
                         IDs::YUVO,
                         IDs::PRESET,
                         IDs::DEVICES,
                         IDs::PRESET_BANK};

    if (services.createBluetoothAdapter != nullptr)
        bleAdapter = services.createBluetoothAdapter();
    if (bleAdapter != nullptr)
    {
        bleAdapterTree = bleAdapter->getTree();
        bleAdapterTree.addListener (this);
    }

    if (services.createApplicationUpdate != nullptr)
        appUpdater = services.createApplicationUpdate();

    analytics = juce::Analytics::getInstance();
    analytics->setUserId (getUserId());
    if (services.createAnalyticsDestination != nullptr)
        if (auto destination = services.createAnalyticsDestination())
            analytics->addDestination (destination.release());

    if (services.addDefaultPluginFormats)
        formatManager.addDefaultFormats();
    if (services.addPluginFormats != nullptr)
        services.addPluginFormats (formatManager);

    propertiesOptions.applicationName = "Kestrova";
    propertiesOptions.filenameSuffix = "";
    // Named here rather than by the options, whose file on this platform would lie in the home folder
    // and carry a trailing full stop.
    const auto propertiesFile = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                                    .getChildFile ("Kestrova")
                                    .getChildFile ("Kestrova");
    properties = std::make_unique<juce::PropertiesFile> (propertiesFile, propertiesOptions);

    if (services.installCrashHandler != nullptr)
        services.installCrashHandler();

    auto* application = juce::JUCEApplicationBase::getInstance();
    logMessage ("Kestrova v{}",
                application != nullptr ? application->getApplicationVersion() : juce::String (versionString));
    logMessage ("Operating System: {}", juce::SystemStats::getOperatingSystemName());

    graph.clear();

    getBuiltInInstrumentTypes (internalTypes);

    if (auto savedList = properties->getXmlValue ("pluginList"))
        knownPluginList.recreateFromXml (*savedList);
    else
        logMessage ("savedPluginList not found");

    for (const auto* type : internalTypes)
        knownPluginList.addType (*type);
    knownPluginList.addChangeListener (this);

    if (lookAndFeel != nullptr)
        juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel.get());

    state.addListener (this);
    state.setProperty (IDs::sidebar_visible, true, nullptr);
    state.appendChild (createDefaultPresetBank(), nullptr);
    addDeviceLists (juce::ValueTree (IDs::AVAILABLE_DEVICES));

    juce::MessageManager::callAsync (
        [weak = juce::WeakReference<KestrovaAudioProcessor> (this)]
        {
            if (weak != nullptr)
                weak->registerForMidiInput();
        });

    if (appUpdater != nullptr)
        appUpdater->checkForUpdatesWithoutWindow();

    startTimer (undoTransactionTimer, 500);
    startTimer (handOverTimer, 50);

    const auto driverVersion = services.queryVirtualMidiDriverVersion != nullptr
                                   ? services.queryVirtualMidiDriverVersion()
                                   : juce::String();
    if (driverVersion.isNotEmpty())
    {
        logMessage ("Virtual MIDI driver version: " + driverVersion);
        state.setProperty (IDs::virtual_midi_driver_version, driverVersion, nullptr);
    }
}

KestrovaAudioProcessor::~KestrovaAudioProcessor()
{
    // Posted tasks and timers must find nothing from here on, and the Bluetooth side is closed while
    // every member it could call back into still stands.
    masterReference.clear();
    stopTimer (undoTransactionTimer);
    stopTimer (handOverTimer);
    shutDownBluetooth();

    if (deviceManager != nullptr)
    {
        deviceManager->removeMidiInputDeviceCallback ({}, this);
        deviceManager->removeChangeListener (this);
    }

    juce::Logger::setCurrentLogger (nullptr);
    if (lookAndFeel != nullptr && &juce::LookAndFeel::getDefaultLookAndFeel() == lookAndFeel.get())
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

void KestrovaAudioProcessor::shutDownBluetooth()
{
    if (bleAdapter == nullptr)
        return;

    bleAdapterTree.removeListener (this);
    bleAdapterTree = {};
    bleAdapter.reset();
}

void KestrovaAudioProcessor::addDeviceLists (juce::ValueTree availableDevices)
{
    state.appendChild (availableDevices, nullptr);
    setDefaultActiveState();

    juce::ValueTree devices (IDs::DEVICES);
    devices.appendChild (juce::ValueTree (IDs::EMPTY_SLOT), nullptr);
    devices.appendChild (juce::ValueTree (IDs::EMPTY_SLOT), nullptr);
    state.appendChild (devices, nullptr);
}

void KestrovaAudioProcessor::registerForMidiInput()
{
    if (deviceManager != nullptr || services.findHostDeviceManager == nullptr)
        return;

    deviceManager = services.findHostDeviceManager();
    if (deviceManager == nullptr)
        return;

    updateDefaultMidiOutput();
    deviceManager->addChangeListener (this);
    deviceManager->addMidiInputDeviceCallback ({}, this);
}

//==============================================================================
bool KestrovaAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == output;
}

juce::AudioProcessorEditor* KestrovaAudioProcessor::createEditor()
{
    return services.createEditor != nullptr ? services.createEditor (*this) : nullptr;
}

//==============================================================================
// Model queries

juce::ValueTree KestrovaAudioProcessor::getDevicesTree() const
{
    return state.getChildWithName (IDs::DEVICES);
}

juce::ValueTree KestrovaAudioProcessor::getCurrentPreset() const
{
    const auto selected = getDevicesTree().getChildWithProperty (IDs::selected, true);
    if (selected.isValid() && selected.hasProperty (IDs::editing))
    {
        if (selected[IDs::editing].toString() == IDs::STANDALONE.toString())
            return findPresetWithSelectedId (selected.getChildWithName (IDs::PRESET_BANK));
        return selected.getChildWithName (IDs::YUVOFRONT);
    }
    return findPresetWithSelectedId (state.getChildWithName (IDs::PRESET_BANK));
}

juce::ValueTree KestrovaAudioProcessor::getCurrentPresetBank() const
{
    const auto selected = getDevicesTree().getChildWithProperty (IDs::selected, true);
    if (selected.isValid() && selected.hasProperty (IDs::editing))
        return selected.getChildWithName (IDs::PRESET_BANK);
    return state.getChildWithName (IDs::PRESET_BANK);
}

juce::String KestrovaAudioProcessor::getUserId()
{
    if (!state.hasProperty (IDs::user_id))
        state.setProperty (IDs::user_id, createRandomId(), nullptr);
    return state[IDs::user_id].toString();
}

void KestrovaAudioProcessor::setDefaultActiveState() const
{
    juce::MessageManager::callAsync (
        [devices = getDevicesTree(), preset = getCurrentPreset()]
        {
            for (auto device : devices)
                if (device.hasType (IDs::YUVO))
                    device.setProperty (IDs::active, (bool) preset[IDs::active_by_default], nullptr);
        });
}

void KestrovaAudioProcessor::logAnalyticsEvent (
    const juce::String& name, const std::vector<std::pair<juce::String, juce::String>>& parameters,
    int eventType)
{
    if (!(bool) state[IDs::analytics_enabled] || analytics == nullptr)
        return;

    juce::StringPairArray map (true);
    for (const auto& [key, value] : parameters)
        map.set (key, value);

    analytics->logEvent (name, map, eventType);
}

//==============================================================================
// State persistence

void KestrovaAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    for (auto preset : state.getChildWithName (IDs::PRESET_BANK))
        storePluginState (preset);

    juce::MemoryOutputStream stream (destData, true);
    createSavedState (state).writeToStream (stream);
}

void KestrovaAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;
    restoreState ({static_cast<const std::uint8_t*> (data), (std::size_t) sizeInBytes});
}

bool KestrovaAudioProcessor::restoreState (gsl::span<const std::uint8_t> bytes)
{
    auto saved = readSavedTree (bytes);
    if (!saved.isValid())
    {
        logMessage ("Saved state unreadable ({} bytes); the model is unchanged", bytes.size());
        return false;
    }

    // Checked before anything is removed, so that a state of any other type cannot leave the model
    // without a bank.
    if (!saved.hasType (IDs::KESTROVA) && !saved.hasType (IDs::PRESET_BANK))
    {
        logMessage ("Saved state of unknown type {}; the model is unchanged", saved.getType());
        return false;
    }

    logMessage ("New state, prev version: {}", saved[IDs::version].toString());
    upgradeSavedBluetoothDevices (saved);

    auto liveBank = state.getChildWithName (IDs::PRESET_BANK);

    if (saved.hasType (IDs::PRESET_BANK))
    {
        state.removeChild (liveBank, nullptr);
        state.appendChild (saved, nullptr);
        return true;
    }

    // A saved model without a bank keeps the bank in use, with its plug-ins running.
    const auto keepBank = !saved.getChildWithName (IDs::PRESET_BANK).isValid();
    if (!keepBank)
        state.removeChild (liveBank, nullptr);

    const auto availableDevices = state.getChildWithName (IDs::AVAILABLE_DEVICES);
    const auto bluetoothStatus = state[IDs::bluetooth_status];
    const auto driverVersion = state[IDs::virtual_midi_driver_version];

    state.copyPropertiesFrom (saved, nullptr);
    for (int i = state.getNumChildren(); --i >= 0;)
        if (!(keepBank && state.getChild (i) == liveBank))
            state.removeChild (i, nullptr);
    // The device lists tell what is found and connected now: they are built afresh below, and a saved
    // copy would stand in front of them with controllers that are not there.
    for (const auto& child : saved)
        if (!child.hasType (IDs::AVAILABLE_DEVICES) && !child.hasType (IDs::DEVICES))
            state.appendChild (child.createCopy(), nullptr);

    addDeviceLists (availableDevices.isValid() ? availableDevices : juce::ValueTree (IDs::AVAILABLE_DEVICES));

    if (!bluetoothStatus.isVoid())
        state.setProperty (IDs::bluetooth_status, bluetoothStatus, nullptr);
    if (!driverVersion.isVoid())
        state.setProperty (IDs::virtual_midi_driver_version, driverVersion, nullptr);

    state.setProperty (IDs::user_id, getUserId(), nullptr);
    state.setProperty (IDs::version, versionString, nullptr);

    if (analytics != nullptr)
        analytics->setUserId (getUserId());
    logAnalyticsEvent (IDs::application_started.toString(), {}, 0);
    return true;
}

void KestrovaAudioProcessor::fixupPreset (juce::ValueTree preset)
{
    makePresetIdUnique (preset, getCurrentPresetBank());
    upgradeOldSynthesizerPreset (preset, getBuiltInInstrumentDescription ("Synthyuvo"));
}

//==============================================================================
// Plug-in graph and audio path

void KestrovaAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    logMessage ("Sample rate updated: " + juce::String (sampleRate) +
                ", samples per block: " + juce::String (maximumExpectedSamplesPerBlock));

    graph.setPlayConfigDetails (getMainBusNumInputChannels(), getMainBusNumOutputChannels(), sampleRate,
                                maximumExpectedSamplesPerBlock);
    graph.prepareToPlay (sampleRate, maximumExpectedSamplesPerBlock);

    createIONodes();
    instantiatePresetPlugins();
}

void KestrovaAudioProcessor::releaseResources()
{
    storePluginState (getCurrentPreset());
    graph.releaseResources();
}

namespace
{
void connectPluginNode (juce::AudioProcessorGraph& graph, juce::AudioProcessorGraph::NodeID input,
                        juce::AudioProcessorGraph::NodeID output, juce::AudioProcessorGraph::NodeID midiInput,
                        juce::AudioProcessorGraph::NodeID node)
{
    for (int channel = 0; channel < 2; ++channel)
    {
        graph.addConnection ({{input, channel}, {node, channel}});
        graph.addConnection ({{node, channel}, {output, channel}});
    }
    graph.addConnection ({{midiInput, midiChannelIndex}, {node, midiChannelIndex}});
}
} // namespace

void KestrovaAudioProcessor::createIONodes()
{
    using IOProcessor = juce::AudioProcessorGraph::AudioGraphIOProcessor;

    if (audioInputNode != nullptr && audioOutputNode != nullptr && midiInputNode != nullptr)
        return;

    if (audioInputNode == nullptr)
        audioInputNode = graph.addNode (std::make_unique<IOProcessor> (IOProcessor::audioInputNode));
    if (audioOutputNode == nullptr)
        audioOutputNode = graph.addNode (std::make_unique<IOProcessor> (IOProcessor::audioOutputNode));
    if (midiInputNode == nullptr)
        midiInputNode = graph.addNode (std::make_unique<IOProcessor> (IOProcessor::midiInputNode));

    // Plug-in nodes made before the first device start were left unconnected.
    for (auto* node : graph.getNodes())
        if (node != audioInputNode.get() && node != audioOutputNode.get() && node != midiInputNode.get())
            connectPluginNode (graph, audioInputNode->nodeID, audioOutputNode->nodeID, midiInputNode->nodeID,
                               node->nodeID);
}

juce::AudioProcessorGraph::Node::Ptr
KestrovaAudioProcessor::getNodeForPreset (const juce::ValueTree& preset) const
{
    const auto plugin = preset.getChildWithName (IDs::PLUGIN);
    if (!plugin.isValid())
        return nullptr;

    const auto id = (juce::uint32) (int) plugin[IDs::node_id];
    return id == 0 ? nullptr : graph.getNodeForId (juce::AudioProcessorGraph::NodeID (id));
}

std::optional<juce::PluginDescription>
KestrovaAudioProcessor::getPluginDescription (const juce::ValueTree& pluginNode) const
{
    if (!pluginNode.isValid())
        return std::nullopt;

    return findKnownDescription (pluginNode[IDs::id].toString());
}

std::optional<juce::PluginDescription>
KestrovaAudioProcessor::findKnownDescription (const juce::String& identifier) const
{
    const auto types = knownPluginList.getTypes();
    for (const auto& type : types)
        if (type.createIdentifierString() == identifier)
            return type;

    // A built-in instrument is made by its name alone, so an id of the "Internal" format names it
    // whatever its hash digits say (banks written by other versions carry other digits).
    const auto parts = juce::StringArray::fromTokens (identifier, "-", {});
    if (parts.size() == 4 && parts[0] == "Internal")
        for (const auto& type : types)
            if (type.pluginFormatName == "Internal" && type.name == parts[1])
                return type;

    return std::nullopt;
}

void KestrovaAudioProcessor::instantiatePresetPlugins()
{
    for (auto preset : state.getChildWithName (IDs::PRESET_BANK))
    {
        const auto plugin = preset.getChildWithName (IDs::PLUGIN);
        if (!plugin.isValid() || getNodeForPreset (preset) != nullptr)
            continue;

        const auto description = getPluginDescription (plugin);
        if (description && !hasFormatFor (*description))
        {
            logMessage ("No plugin format {} for preset: \n{}", description->pluginFormatName,
                        preset.toXmlString());
        }
        else if (description)
        {
            juce::String error;
            auto instance = formatManager.createPluginInstance (*description, graph.getSampleRate(),
                                                                graph.getBlockSize(), error);
            addCreatedPluginNode (std::move (instance), preset, *description, error);
        }
        else
        {
            logMessage ("Couldn't load plugin description for preset: \n" + preset.toXmlString());
        }
    }

    requestRepatch();
}

bool KestrovaAudioProcessor::hasFormatFor (const juce::PluginDescription& description) const
{
    for (auto* format : formatManager.getFormats())
        if (format->getName() == description.pluginFormatName)
            return true;
    return false;
}

void KestrovaAudioProcessor::addPluginAndPatch (const juce::PluginDescription& description,
                                                const juce::ValueTree& preset)
{
    // Without the plug-in's format (the built-in instruments' format while it is not registered)
    // there is nothing to create; the preset keeps its plug-in data for a later run.
    if (!hasFormatFor (description))
    {
        logMessage ("No plugin format {} for preset: \n{}", description.pluginFormatName,
                    preset.toXmlString());
        return;
    }

    formatManager.createPluginInstanceAsync (
        description, graph.getSampleRate(), graph.getBlockSize(),
        [weak = juce::WeakReference<KestrovaAudioProcessor> (this), description,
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
            weak->addCreatedPluginNode (std::move (instance), preset, description, error);
            weak->requestRepatch();
        });
}

void KestrovaAudioProcessor::addCreatedPluginNode (std::unique_ptr<juce::AudioPluginInstance> instance,
                                                   juce::ValueTree preset,
                                                   const juce::PluginDescription& description,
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
    auto* plugin = instance.get();
    const auto node = graph.addNode (std::move (instance));
    if (node == nullptr)
        return;

    logMessage ("Node added: " + plugin->getName());
    logMessage ("Num nodes: " + juce::String (graph.getNumNodes()));

    if (audioInputNode != nullptr && audioOutputNode != nullptr && midiInputNode != nullptr)
        connectPluginNode (graph, audioInputNode->nodeID, audioOutputNode->nodeID, midiInputNode->nodeID,
                           node->nodeID);

    plugin->addListener (this);

    auto pluginTree = preset.getChildWithName (IDs::PLUGIN);
    if (pluginTree.isValid())
    {
        // A preset whose plug-in never ran has no state: the plug-in keeps its own defaults.
        if (pluginTree.hasProperty (IDs::state))
        {
            if (const auto pluginState = decodeMemoryBlockText (pluginTree[IDs::state].toString()))
            {
                plugin->setStateInformation (pluginState->getData(), (int) pluginState->getSize());
                pluginTree.removeProperty (IDs::state, nullptr);
            }
            else
            {
                logMessage ("Failed to restore plugin state\n" + preset.toXmlString());
            }
        }
        pluginTree.setProperty (IDs::node_id, (int) node->nodeID.uid, &undoManager);
    }
    else
    {
        // The node id is set before the node is inserted, so that the child-added listener sees a
        // plug-in that already has its node and does not create a second one.
        pluginTree = juce::ValueTree (IDs::PLUGIN);
        pluginTree.setProperty (IDs::id, description.createIdentifierString(), nullptr);
        pluginTree.setProperty (IDs::name, description.name, nullptr);
        pluginTree.setProperty (IDs::version, description.version, nullptr);
        pluginTree.setProperty (IDs::node_id, (int) node->nodeID.uid, nullptr);
        preset.addChild (pluginTree, 0, &undoManager);
    }

    sendChangeMessage();
}

bool KestrovaAudioProcessor::storePluginState (juce::ValueTree preset)
{
    const auto node = getNodeForPreset (preset);
    if (node == nullptr)
        return false;

    juce::MemoryBlock block;
    node->getProcessor()->getStateInformation (block);
    preset.getChildWithName (IDs::PLUGIN).setProperty (IDs::state, block.toBase64Encoding(), nullptr);
    return true;
}

void KestrovaAudioProcessor::removePluginNode (const juce::ValueTree& plugin)
{
    const auto id = (juce::uint32) (int) plugin[IDs::node_id];
    if (id == 0)
        return;

    if (auto node = graph.getNodeForId (juce::AudioProcessorGraph::NodeID (id)))
        node->getProcessor()->removeListener (this);
    graph.removeNode (juce::AudioProcessorGraph::NodeID (id));
    requestRepatch();
}

void KestrovaAudioProcessor::requestRepatch()
{
    auto snapshot = std::make_unique<PatchSnapshot>();
    for (auto* node : graph.getNodes())
        if (node != audioInputNode.get() && node != audioOutputNode.get() && node != midiInputNode.get())
            snapshot->pluginNodes.add (node);

    const auto preset = getCurrentPreset();
    snapshot->currentPresetHasPlugin = preset.getChildWithName (IDs::PLUGIN).isValid();
    snapshot->currentNode = getNodeForPreset (preset);

    {
        const juce::SpinLock::ScopedLockType lock (patchSnapshotLock);
        std::swap (patchSnapshot, snapshot);
    }
    repatchPending = true;
}

void KestrovaAudioProcessor::patchPreset() noexcept
{
    const juce::SpinLock::ScopedTryLockType lock (patchSnapshotLock);
    if (!lock.isLocked())
        return; // the message thread is swapping the snapshot: patch in the next block

    if (patchSnapshot != nullptr)
    {
        for (auto* node : patchSnapshot->pluginNodes)
        {
            node->getProcessor()->reset();
            node->setBypassed (node != patchSnapshot->currentNode.get());
        }

        if (patchSnapshot->currentNode != nullptr)
            patchOutcome = PatchOutcome::patched;
        else if (patchSnapshot->currentPresetHasPlugin)
            patchOutcome = PatchOutcome::failed;
    }
    repatchPending = false;
}

void KestrovaAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;

    for (auto channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());

    if (repatchPending)
    {
        midi.clear();
        for (int channel = 1; channel <= 16; ++channel)
            midi.addEvent (juce::MidiMessage::allNotesOff (channel), 0);

        graph.processBlock (buffer, midi);
        patchPreset();
        return;
    }

    graph.processBlock (buffer, midi);
    midi.clear();
    midiThruQueue.drainInto (midi, -1);
}

void KestrovaAudioProcessor::logPatchOutcome()
{
    const auto outcome = patchOutcome.exchange (PatchOutcome::none);
    if (outcome == PatchOutcome::none)
        return;

    const auto preset = getCurrentPreset().toXmlString();
    if (outcome == PatchOutcome::patched)
        logMessage ("Preset patched successfully: {}", preset);
    else
        logMessage ("Error patching node for preset: {}", preset);
}

void KestrovaAudioProcessor::audioProcessorParameterChanged (juce::AudioProcessor* plugin, int parameterIndex,
                                                             float)
{
    // May run on the audio thread: hand the change over without waiting; a change dropped under
    // contention is followed by the next one as the user keeps moving the control.
    const juce::SpinLock::ScopedTryLockType lock (parameterChangesLock);
    if (!lock.isLocked())
        return;

    const auto scope = parameterChanges.write (1);
    if (scope.blockSize1 > 0)
        parameterChangeSlots[(std::size_t) scope.startIndex1] = {plugin, parameterIndex};
}

void KestrovaAudioProcessor::audioProcessorChanged (juce::AudioProcessor*,
                                                    const juce::AudioProcessorListener::ChangeDetails&)
{
    pluginsChanged = true;
}

juce::AudioProcessorGraph::Node::Ptr
KestrovaAudioProcessor::findNodeForPlugin (const juce::AudioProcessor* plugin) const
{
    for (auto* node : graph.getNodes())
        if (node->getProcessor() == plugin)
            return node;
    return nullptr;
}

void KestrovaAudioProcessor::learnChangedParameters()
{
    const auto scope = parameterChanges.read (parameterChanges.getNumReady());
    scope.forEach (
        [this] (int index)
        {
            const auto change = parameterChangeSlots[(std::size_t) index];
            const auto node = findNodeForPlugin (change.plugin);
            if (node == nullptr)
                return;

            // Bypassing on a preset switch moves a plug-in's bypass parameter; that is not the user.
            auto* parameter = node->getProcessor()->getParameters()[change.parameterIndex];
            if (parameter == nullptr || parameter == node->getProcessor()->getBypassParameter())
                return;

            const auto name = parameter->getName (100);
            for (auto mapping : getCurrentPreset())
            {
                if (!mapping.hasType (IDs::MAPPING) || !(bool) mapping[IDs::speed_mapping])
                    continue;
                mapping.setProperty (IDs::parameter_id, change.parameterIndex, nullptr);
                mapping.setProperty (IDs::parameter_name, name, nullptr);
                mapping.setProperty (IDs::speed_mapping, false, nullptr);
            }
        });
}

void KestrovaAudioProcessor::rebindMappingsByName()
{
    if (!pluginsChanged.exchange (false))
        return;

    for (auto preset : state.getChildWithName (IDs::PRESET_BANK))
    {
        const auto node = getNodeForPreset (preset);
        if (node == nullptr)
            continue;

        const auto& parameters = node->getProcessor()->getParameters();
        for (auto mapping : preset)
        {
            if (!mapping.hasType (IDs::MAPPING) || !mapping.hasProperty (IDs::parameter_id))
                continue;

            const auto name = mapping[IDs::parameter_name].toString();
            const auto found =
                std::find_if (parameters.begin(), parameters.end(),
                              [&] (auto* parameter) { return parameter->getName (256) == name; });
            if (found == parameters.end())
            {
                mapping.removeProperty (IDs::parameter_id, nullptr);
                mapping.removeProperty (IDs::parameter_name, nullptr);
                continue;
            }

            const auto position = (int) std::distance (parameters.begin(), found);
            if (position != (int) mapping[IDs::parameter_id])
            {
                mapping.setProperty (IDs::parameter_id, position, nullptr);
                mapping.setProperty (IDs::parameter_name, name, nullptr);
            }
        }
    }
    sendChangeMessage();
}

void KestrovaAudioProcessor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == deviceManager)
        updateDefaultMidiOutput();
    if (source != &knownPluginList)
        return;

    const auto isKnown = [this] (const juce::String& identifier)
    { return findKnownDescription (identifier).has_value(); };

    for (const auto* type : internalTypes)
        if (!isKnown (type->createIdentifierString()))
            knownPluginList.addType (*type);

    // A plug-in that left the list keeps its preset data: the PLUGIN node and the mappings' bindings
    // stay, so that the preset plays again once the plug-in is back; it is only marked missing.
    for (auto preset : state.getChildWithName (IDs::PRESET_BANK))
    {
        auto plugin = preset.getChildWithName (IDs::PLUGIN);
        if (!plugin.isValid())
            continue;

        const auto missing = !isKnown (plugin[IDs::id].toString());
        if (missing)
            plugin.setProperty (pluginMissing, true, nullptr);
        else
            plugin.removeProperty (pluginMissing, nullptr);
    }

    if (auto xml = knownPluginList.createXml())
    {
        properties->setValue ("pluginList", xml.get());
        properties->saveIfNeeded();
    }
}

//==============================================================================
// MIDI input

void KestrovaAudioProcessor::handleIncomingMidiMessage (juce::MidiInput* source,
                                                        const juce::MidiMessage& message)
{
    // MIDI from the device that is also the default output serves learning only and never goes thru.
    if (source != nullptr)
    {
        const juce::SpinLock::ScopedLockType lock (defaultMidiOutputLock);
        if (defaultMidiOutputIdentifier.isNotEmpty() &&
            defaultMidiOutputIdentifier == source->getIdentifier())
        {
            // The tree is read on the message thread only: the learning happens there.
            juce::MessageManager::callAsync (
                [weak = juce::WeakReference<KestrovaAudioProcessor> (this), message]
                {
                    if (weak != nullptr)
                        weak->learnMidi (message);
                });
            return;
        }
    }

    midiThruQueue.push (message);
}

void KestrovaAudioProcessor::updateDefaultMidiOutput()
{
    // The device manager's output object may be replaced on this thread at any time, so the MIDI
    // threads compare against a copy of its identifier instead.
    const auto identifier =
        deviceManager != nullptr ? deviceManager->getDefaultMidiOutputIdentifier() : juce::String();
    const juce::SpinLock::ScopedLockType lock (defaultMidiOutputLock);
    defaultMidiOutputIdentifier = identifier;
}

//==============================================================================
// Command bus: messages, tree listeners, timers

void KestrovaAudioProcessor::recordChange (const juce::Identifier& identifier)
{
    changedProperties.insert (identifier);
}

int KestrovaAudioProcessor::getSteppedPresetIndex (const juce::ValueTree& bank, int direction) const
{
    const auto count = bank.getNumChildren();
    if (count == 0)
        return -1;

    // A current preset outside the bank (a controller's front preset) steps back to the last preset,
    // as it steps forward to the first.
    const auto index = bank.indexOf (getCurrentPreset());
    if (direction > 0)
        return (index + 1) % count;
    return (index > 0 ? index : count) - 1;
}

void KestrovaAudioProcessor::handleMessage (const juce::Message& message)
{
    if (dynamic_cast<const DecrementPreset*> (&message) != nullptr ||
        dynamic_cast<const IncrementPreset*> (&message) != nullptr)
    {
        const auto bank = getCurrentPresetBank();
        const auto direction = dynamic_cast<const IncrementPreset*> (&message) != nullptr ? 1 : -1;
        selectPresetAt (bank, getSteppedPresetIndex (bank, direction));
    }
    else if (const auto* select = dynamic_cast<const SelectPreset*> (&message))
    {
        selectPresetAt (getCurrentPresetBank(), select->index);
    }
    else if (dynamic_cast<const ResetView*> (&message) != nullptr)
    {
        if (auto* editor = dynamic_cast<ProcessorView*> (getActiveEditor()))
            editor->resetView();
    }
}

void KestrovaAudioProcessor::valueTreePropertyChanged (juce::ValueTree& tree,
                                                       const juce::Identifier& property)
{
    if (tree.hasType (IDs::KESTROVA))
    {
        if (property == IDs::bluetooth_overlay_visible && (bool) tree[property])
            logAnalyticsEvent (IDs::page_view.toString(), {{"page", "bluetooth_connection_overlay"}}, 4);
        else if (property == IDs::sidebar_visible)
            logAnalyticsEvent (IDs::sidebar_visible.toString(),
                               {{"value", (bool) tree[property] ? "1" : "0"}}, 0);
    }

    if ((tree.hasType (IDs::PRESET) || tree.hasType (IDs::STANDALONE)) && property == IDs::midi_channel)
        juce::MessageManager::callAsync (
            [weak = juce::WeakReference<KestrovaAudioProcessor> (this), preset = tree]
            {
                if (weak != nullptr)
                    weak->rechannelAuxMidi (preset);
            });

    if (tree.hasType (IDs::BLUETOOTH_ADAPTER) && property == IDs::status)
        state.setProperty (IDs::bluetooth_status, tree[IDs::status], nullptr);

    if (tree.hasType (IDs::PRESET_BANK) && property == IDs::selected_id)
    {
        ignorePayloads = true;
        requestRepatch();
        setDefaultActiveState();
        logAnalyticsEvent (IDs::page_view.toString(), {{"page", "Preset"}}, 4);
    }

    if (tree.hasType (IDs::YUVO) && property == IDs::editing)
    {
        setDefaultActiveState();
        requestRepatch();
        const auto editing = tree[property].toString();
        if (editing == IDs::STANDALONE.toString())
            logAnalyticsEvent (IDs::page_view.toString(), {{"page", "standalone_edit"}}, 4);
        else if (editing == IDs::YUVOFRONT.toString())
            logAnalyticsEvent (IDs::page_view.toString(), {{"page", "yuvofront_edit"}}, 4);
    }
    else if (tree.hasType (IDs::YUVO) && property == IDs::is_sending_slots)
    {
        // Gestures wait while any controller is still taking the slots it was sent.
        const auto devices = getDevicesTree();
        ignorePayloads =
            std::any_of (devices.begin(), devices.end(),
                         [] (const auto& device) { return (bool) device[IDs::is_sending_slots]; });
    }
    else if (tree.hasType (IDs::YUVO) && property == IDs::settings_visible && (bool) tree[property])
    {
        logAnalyticsEvent (IDs::page_view.toString(), {{"page", "yuvo_settings"}}, 4);
    }

    recordChange (property);
}

void KestrovaAudioProcessor::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    if (child.hasType (IDs::PRESET_BANK))
    {
        for (auto preset : child)
            fixupPreset (preset);

        if (!child.hasProperty (IDs::selected_id))
            child.setProperty (IDs::selected_id, child.getChildWithName (IDs::PRESET)[IDs::id], nullptr);

        if (audioInputNode != nullptr)
            instantiatePresetPlugins();

        postMessage (new ResetView());
        logAnalyticsEvent (IDs::preset_bank_loaded.toString(), {}, 0);
    }
    else if (child.hasType (IDs::PRESET))
    {
        fixupPreset (child);
        if (const auto description = getPluginDescription (child.getChildWithName (IDs::PLUGIN)))
            addPluginAndPatch (*description, child);
        parent.setProperty (IDs::selected_id, child[IDs::id], nullptr);
        logAnalyticsEvent (IDs::new_preset.toString(), {{"value", juce::String (parent.indexOf (child))}}, 0);
    }
    else if (child.hasType (IDs::PLUGIN) && getNodeForPreset (parent) == nullptr)
    {
        if (const auto description = getPluginDescription (child))
        {
            addPluginAndPatch (*description, parent);
            logAnalyticsEvent (IDs::new_plugin.toString(), {{"label", description->name}}, 0);
        }
    }

    if (child.hasType (IDs::INCREMENT_PRESET) || child.hasType (IDs::DECREMENT_PRESET))
    {
        auto bank = getCurrentPresetBank();
        const auto index = getSteppedPresetIndex (bank, child.hasType (IDs::INCREMENT_PRESET) ? 1 : -1);
        juce::MessageManager::callAsync ([bank, index] { selectPresetAt (bank, index); });
    }

    recordChange (child.getType());
}

void KestrovaAudioProcessor::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child,
                                                    int index)
{
    if (child.hasType (IDs::PRESET_BANK))
    {
        for (const auto& preset : child)
            removePluginNode (preset.getChildWithName (IDs::PLUGIN));
    }
    else if (child.hasType (IDs::PRESET) && parent == getCurrentPresetBank())
    {
        removePluginNode (child.getChildWithName (IDs::PLUGIN));

        if (parent.getNumChildren() == 0)
            parent.appendChild (createPresetTree ({}), nullptr);

        if (parent[IDs::selected_id] == child[IDs::id])
        {
            const auto next = juce::jmax (0, juce::jmin (index, parent.getNumChildren() - 1));
            parent.setProperty (IDs::selected_id, parent.getChild (next)[IDs::id], nullptr);
        }
        logAnalyticsEvent (IDs::delete_preset.toString(), {{"value", juce::String (index)}}, 0);
    }
    else if (child.hasType (IDs::PLUGIN))
    {
        removePluginNode (child);
        for (auto mapping : parent)
        {
            mapping.removeProperty (IDs::parameter_id, &undoManager);
            mapping.removeProperty (IDs::parameter_name, &undoManager);
        }
        logAnalyticsEvent (IDs::delete_plugin.toString(), {{"label", child[IDs::name].toString()}}, 0);
    }

    recordChange (child.getType());
}

void KestrovaAudioProcessor::valueTreeChildOrderChanged (juce::ValueTree& parent, int, int)
{
    recordChange (parent.getType());
}

void KestrovaAudioProcessor::timerCallback (int timerId)
{
    if (timerId == undoTransactionTimer)
    {
        undoManager.beginNewTransaction();
    }
    else if (timerId == handOverTimer)
    {
        logPatchOutcome();
        learnChangedParameters();
        rebindMappingsByName();
    }
}

void KestrovaAudioProcessor::learnMidi (const juce::MidiMessage& message)
{
    auto preset = getCurrentPreset();

    const auto isBankOrProgram =
        message.isProgramChange() || (message.isController() && (message.getControllerNumber() == 0 ||
                                                                 message.getControllerNumber() == 32));
    if (preset.hasProperty (IDs::midi_learn) && isBankOrProgram)
    {
        if (message.isProgramChange())
        {
            preset.setProperty (IDs::midi_program, message.getProgramChangeNumber(), nullptr);
            preset.removeProperty (IDs::midi_learn, nullptr);
        }
        else
        {
            preset.setProperty (message.getControllerNumber() == 0 ? IDs::midi_bank_msb : IDs::midi_bank_lsb,
                                message.getControllerValue(), nullptr);
        }
        return;
    }

    auto mapping = preset.getChildWithProperty (IDs::midi_learn, true);
    if (mapping.isValid() && (message.isController() || message.isPitchWheel()))
    {
        mapping.setProperty (IDs::aux_midi, juce::String::toHexString (message.getRawData(), 3, 1), nullptr);
        mapping.removeProperty (IDs::midi_learn, nullptr);
    }
}

void KestrovaAudioProcessor::rechannelAuxMidi (const juce::ValueTree& preset)
{
    // A channel outside 0 to 15 would change the message's kind, not its channel.
    const auto channel = (int) preset[IDs::midi_channel];
    if (channel < 0 || channel > 15)
        return;

    for (auto mapping : preset)
    {
        if (!mapping.hasType (IDs::MAPPING) || !mapping.hasProperty (IDs::aux_midi))
            continue;

        auto aux = decodeAuxMidi (mapping);
        if (aux.status < 0x80 || aux.data1 >= 0x80 || aux.data2 >= 0x80)
            continue;

        aux.status = (std::uint8_t) ((aux.status & 0xf0) | channel);
        mapping.setProperty (IDs::aux_midi, auxMidiToString (aux), &undoManager);
    }
}
