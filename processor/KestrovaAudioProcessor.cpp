#include "processor/KestrovaAudioProcessor.h"

#include "core/IdentifiersBluetooth.h"
#include "core/IdentifiersModel.h"
#include "core/Log.h"
#include "core/Utf8Check.h"
#include "processor/PresetBank.h"
#include "processor/ProcessorView.h"

namespace
{
// Each timer runs only while it has work: one that wakes the program for nothing costs a little of a
// core for as long as the program stays open.
enum TimerIds
{
    // While the model changes.
    undoTransactionTimer = 2,
    // While the model changes, and until its watched changes have reached the controllers.
    watchedChangesTimer = 3,
    // While Bluetooth devices are listed.
    availabilityTimer = 5,
    // Picks up what the audio thread and the plug-ins' threads leave for the message thread: while the
    // device plays, and after a report on the message thread.
    handOverTimer = 6
};

int intervalOf (int timerId)
{
    switch (timerId)
    {
        case undoTransactionTimer:
            return 500;
        case watchedChangesTimer:
            return 250;
        case availabilityTimer:
            return 100;
        default:
            return 50;
    }
}

} // namespace

juce::AudioProcessor* createPluginFilter (ProcessorServices services)
{
    return new KestrovaAudioProcessor (std::move (services));
}

KestrovaAudioProcessor::KestrovaAudioProcessor (ProcessorServices servicesToUse)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , program (std::move (servicesToUse))
{
    const auto& services = program.getServices();
    auto& state = model.getState();
    state.setProperty (IDs::version, versionString, nullptr);

    if (bluetooth.hasAdapterHandle())
    {
        bluetooth.getTree().addListener (this);
        firmwareOffers.watchAdapter (bluetooth.getTree());
    }
    controllerConnections.isFirmwareUpdateRunning = [this] { return firmwareOffers.isUpdating(); };
    controllerConnections.isRecoveryOffer = [this] (const juce::String& name)
    { return FirmwareOffers::isBootloaderName (name) && firmwareOffers.getDialog() == nullptr; };

    usageEvents.connect();
    pluginCatalogue.addFormats();
    settings.open();

    if (services.installCrashHandler != nullptr)
        services.installCrashHandler();

    auto* application = juce::JUCEApplicationBase::getInstance();
    logMessage ("Kestrova v{}",
                application != nullptr ? application->getApplicationVersion() : juce::String (versionString));
    logMessage ("Operating System: {}", juce::SystemStats::getOperatingSystemName());
    if (services.keyboard != nullptr)
        services.keyboard->releaseKeysLeftDown();

    plugins.getGraph().clear();

    pluginCatalogue.loadKnownPlugins();

    program.makeLookAndFeelDefault();

    state.addListener (this);
    state.setProperty (IDs::sidebar_visible, true, nullptr);
    state.appendChild (createDefaultPresetBank(), nullptr);
    modelController.addDeviceLists (juce::ValueTree (IDs::AVAILABLE_DEVICES));

    juce::MessageManager::callAsync (
        [weak = juce::WeakReference<KestrovaAudioProcessor> (this)]
        {
            if (weak != nullptr)
                weak->midiRouting.registerForMidiInput();
        });

    program.checkForApplicationUpdate();

    for (const auto timerId : {undoTransactionTimer, watchedChangesTimer, availabilityTimer})
        runTimer (timerId);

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
    stopTimer (watchedChangesTimer);
    stopTimer (availabilityTimer);
    stopTimer (handOverTimer);
    shutDownBluetooth();
    // No key a gesture held down stays down once the program is gone; no gesture arrives any more, and
    // what they were applied to goes with the plug-ins.
    gesturePayloads.releaseHeldKeys();
    gesturePayloads.clear();
    // The plug-ins go while the formats that made them and everything they may call into still stand,
    // their windows and editors first.
    plugins.getWindows().clear();
    presetGraph.clear();

    midiRouting.stopListening();
    settings.saveOnShutDown();
}

void KestrovaAudioProcessor::shutDownBluetooth()
{
    if (!bluetooth.hasAdapterHandle())
        return;

    bluetooth.getTree().removeListener (this);
    // The updater and the connections close through the adapter, which must still stand.
    firmwareOffers.shutDown();
    controllerConnections.removeAll();
    bluetooth.reset();
}

FirmwareOffers::Services KestrovaAudioProcessor::firmwareOfferServices()
{
    FirmwareOffers::Services offerServices;
    offerServices.findAdapter = [this] { return controllerConnections.getAdapter(); };
    offerServices.startScan = [this] { controllerConnections.startScan(); };
    offerServices.removeDevice = [this] (const juce::String& address)
    { controllerConnections.removeDevice (address); };
    offerServices.logEvent = [this] (const juce::String& name,
                                     const std::vector<std::pair<juce::String, juce::String>>& parameters,
                                     int type) { usageEvents.logEvent (name, parameters, type); };
    offerServices.findEditor = [this] { return getActiveEditor(); };
    offerServices.executor = program.getServices().executor;
    return offerServices;
}

bool KestrovaAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == output;
}

juce::AudioProcessorEditor* KestrovaAudioProcessor::createEditor()
{
    const auto& services = program.getServices();
    return services.createEditor != nullptr ? services.createEditor (*this, *this) : nullptr;
}

//==============================================================================
// Model queries

juce::ValueTree KestrovaAudioProcessor::getDevicesTree() const
{
    return model.getDevicesTree();
}

juce::ValueTree KestrovaAudioProcessor::getCurrentPreset() const
{
    return model.getCurrentPreset();
}

juce::ValueTree KestrovaAudioProcessor::getCurrentPresetBank() const
{
    return model.getCurrentPresetBank();
}

juce::String KestrovaAudioProcessor::getUserId()
{
    return model.getUserId();
}

void KestrovaAudioProcessor::setDefaultActiveState() const
{
    modelController.setDefaultActiveState();
}

void KestrovaAudioProcessor::fixupPreset (juce::ValueTree preset)
{
    modelController.fixupPreset (preset);
}

void KestrovaAudioProcessor::logAnalyticsEvent (
    const juce::String& name, const std::vector<std::pair<juce::String, juce::String>>& parameters,
    int eventType)
{
    usageEvents.logEvent (name, parameters, eventType);
}

//==============================================================================
// State persistence

void KestrovaAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    statePersistence.getStateInformation (destData);
}

void KestrovaAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;
    restoreState ({static_cast<const std::uint8_t*> (data), (std::size_t) sizeInBytes});
}

std::optional<RepairedNames> KestrovaAudioProcessor::restoreState (gsl::span<const std::uint8_t> bytes)
{
    return statePersistence.restoreState (bytes);
}

//==============================================================================
// Plug-in graph and audio path

void KestrovaAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    logMessage ("Sample rate updated: " + juce::String (sampleRate) +
                ", samples per block: " + juce::String (maximumExpectedSamplesPerBlock));

    // The graph only keeps the device's settings for the plug-ins made later; it is never played.
    plugins.getGraph().setPlayConfigDetails (getMainBusNumInputChannels(), getMainBusNumOutputChannels(),
                                             sampleRate, maximumExpectedSamplesPerBlock);
    blockMidi.prepare (MidiThruQueue::bytesPerBlock);

    // The plug-ins made are prepared again before the device's first block; should the device be
    // started from another thread, they are prepared on the message thread, each sitting out the blocks
    // while it is.
    const PresetGraph::PlaySettings settings{sampleRate, maximumExpectedSamplesPerBlock,
                                             getProcessingPrecision()};
    const auto onMessageThread = std::this_thread::get_id() == messageThread;
    if (onMessageThread)
        presetGraph.prepareToPlay (settings);

    // The host may hold the lock its audio callback needs while this runs: the presets' plug-ins are
    // made on the message thread afterwards, not here.
    juce::MessageManager::callAsync (
        [weak = juce::WeakReference<KestrovaAudioProcessor> (this), settings, onMessageThread]
        {
            if (weak == nullptr)
                return;
            if (!onMessageThread)
                weak->presetGraph.prepareToPlay (settings);
            weak->presetGraph.createIONodes();
            weak->presetSwitcher.setPlaying (true);
            weak->runTimer (handOverTimer);
            weak->presetGraph.instantiatePresetPlugins();
        });
}

void KestrovaAudioProcessor::releaseResources()
{
    storePluginState (getCurrentPreset());
    const auto onMessageThread = std::this_thread::get_id() == messageThread;
    if (onMessageThread)
        presetGraph.releaseResources();
    juce::MessageManager::callAsync (
        [weak = juce::WeakReference<KestrovaAudioProcessor> (this), onMessageThread]
        {
            if (weak == nullptr)
                return;
            if (!onMessageThread)
                weak->presetGraph.releaseResources();
            weak->presetSwitcher.setPlaying (false);
        });
}

void KestrovaAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;

    for (auto channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());

    blockMidi.lendTo (midi);
    const auto switched = plugins.getSoundingPlugins().render (buffer, midi);
    midi.clear();
    // The block that turns the old preset's notes off forwards nothing; what waits goes with the next.
    if (!switched)
        midiThruQueue.drainInto (midi, -1);
}

std::optional<juce::PluginDescription>
KestrovaAudioProcessor::getPluginDescription (const juce::ValueTree& pluginNode) const
{
    return pluginCatalogue.getPluginDescription (pluginNode);
}

void KestrovaAudioProcessor::addPluginAndPatch (const juce::PluginDescription& description,
                                                const juce::ValueTree& preset)
{
    presetGraph.addPluginAndPatch (description, preset);
}

void KestrovaAudioProcessor::instantiatePresetPlugins()
{
    presetGraph.instantiatePresetPlugins();
}

juce::AudioProcessorGraph::Node::Ptr
KestrovaAudioProcessor::getNodeForPreset (const juce::ValueTree& preset) const
{
    return presetGraph.getNodeForPreset (preset);
}

bool KestrovaAudioProcessor::storePluginState (juce::ValueTree preset)
{
    return presetGraph.storePluginState (preset);
}

void KestrovaAudioProcessor::removePluginNode (const juce::ValueTree& plugin)
{
    presetGraph.removePluginNode (plugin);
}

void KestrovaAudioProcessor::selectPluginWindow (const juce::ValueTree& preset, bool bringToFront)
{
    pluginWindowControl.selectPluginWindow (preset, bringToFront);
}

juce::PluginDescription KestrovaAudioProcessor::getChosenPluginDescription (int menuItemId) const
{
    const auto types = plugins.getKnownPlugins().getTypes();
    const auto index = juce::KnownPluginList::getIndexChosenByMenu (types, menuItemId);
    return juce::isPositiveAndBelow (index, types.size()) ? types.getReference (index)
                                                          : juce::PluginDescription();
}

void KestrovaAudioProcessor::audioProcessorParameterChanged (juce::AudioProcessor* plugin, int parameterIndex,
                                                             float)
{
    parameterLearn.parameterChanged (plugin, parameterIndex);
    // While the device plays the hand-over runs anyway; a report on another thread comes from it. The
    // framework's own test of the thread takes a lock, which the audio thread must not.
    if (std::this_thread::get_id() == messageThread)
        runTimer (handOverTimer);
}

void KestrovaAudioProcessor::audioProcessorChanged (juce::AudioProcessor*,
                                                    const juce::AudioProcessorListener::ChangeDetails&)
{
    parameterLearn.pluginChanged();
    if (std::this_thread::get_id() == messageThread)
        runTimer (handOverTimer);
}

void KestrovaAudioProcessor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (midiRouting.isDeviceManager (source))
        midiRouting.updateDefaultMidiOutput();
    if (source == &plugins.getKnownPlugins())
        pluginCatalogue.knownPluginsChanged();
}

//==============================================================================
// Gesture payloads

void KestrovaAudioProcessor::handleKestrovaPayload (const Yuvo::GesturePayload& payload)
{
    gesturePayloads.handleKestrovaPayload (payload);
}

juce::AudioProcessorParameter*
KestrovaAudioProcessor::getPluginParameter (const juce::ValueTree& mapping) const
{
    return gesturePayloads.getPluginParameter (mapping);
}

void KestrovaAudioProcessor::updatePluginParam (const juce::ValueTree& mapping,
                                                juce::AudioProcessorParameter& parameter, float value) const
{
    gesturePayloads.updatePluginParam (mapping, parameter, value);
}

std::optional<juce::StringArray> KestrovaAudioProcessor::getPluginParameterNames() const
{
    const auto node = getNodeForPreset (getCurrentPreset());
    const auto* plugin =
        node != nullptr ? dynamic_cast<juce::AudioPluginInstance*> (node->getProcessor()) : nullptr;
    if (plugin == nullptr)
        return std::nullopt;

    juce::StringArray names;
    for (const auto* parameter : plugin->getParameters())
        names.add (withWellFormedCharacters (parameter->getName (256)));
    return names;
}

//==============================================================================
// Controller connections

void KestrovaAudioProcessor::startScan()
{
    controllerConnections.startScan();
}

void KestrovaAudioProcessor::removeDevice (const juce::String& address)
{
    controllerConnections.removeDevice (address);
}

void KestrovaAudioProcessor::updateBluetoothDevice (const juce::ValueTree& adapterDevice)
{
    controllerConnections.updateBluetoothDevice (adapterDevice);
}

bool KestrovaAudioProcessor::pushCurrentPresetToDevices()
{
    return controllerConnections.pushCurrentPresetToDevices();
}

juce::ValueTree KestrovaAudioProcessor::findFreeSlot (const juce::ValueTree& devices)
{
    return ControllerConnections::findFreeSlot (devices);
}

//==============================================================================
// MIDI input

void KestrovaAudioProcessor::handleIncomingMidiMessage (juce::MidiInput* source,
                                                        const juce::MidiMessage& message)
{
    midiRouting.handleIncomingMidiMessage (source, message);
}

void KestrovaAudioProcessor::learnMidi (const juce::MidiMessage& message)
{
    midiRouting.learnMidi (message);
}

//==============================================================================
// Command bus: messages, tree listeners, timers

void KestrovaAudioProcessor::handleMessage (const juce::Message& message)
{
    if (!commandBus.handleMessage (message))
        modelController.handleMessage (message);
}

void KestrovaAudioProcessor::valueTreePropertyChanged (juce::ValueTree& tree,
                                                       const juce::Identifier& property)
{
    modelController.propertyChanged (tree, property);
    modelChanged();
}

void KestrovaAudioProcessor::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    modelController.childAdded (parent, child);
    modelChanged();
    if (parent.hasType (IDs::BLUETOOTH_DEVICES) || child.hasType (IDs::BLUETOOTH_DEVICES))
        runTimer (availabilityTimer);
}

void KestrovaAudioProcessor::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child,
                                                    int index)
{
    modelController.childRemoved (parent, child, index);
}

void KestrovaAudioProcessor::valueTreeChildOrderChanged (juce::ValueTree& parent, int, int)
{
    modelController.childOrderChanged (parent);
    modelChanged();
}

void KestrovaAudioProcessor::modelChanged()
{
    changedSinceUndoTick = true;
    runTimer (undoTransactionTimer);
    runTimer (watchedChangesTimer);
}

void KestrovaAudioProcessor::runTimer (int timerId)
{
    // Started again, a running timer would begin its interval anew and could be put off for ever.
    if (!isTimerRunning (timerId))
        startTimer (timerId, intervalOf (timerId));
}

void KestrovaAudioProcessor::timerCallback (int timerId)
{
    if (timerId == undoTransactionTimer)
    {
        model.getUndoManager().beginNewTransaction();
        if (!std::exchange (changedSinceUndoTick, false))
            stopTimer (undoTransactionTimer);
    }
    else if (timerId == watchedChangesTimer)
    {
        auto& watched = model.getWatchedChanges();
        watched.collect();
        // A refused push leaves everything as it is, to be tried again on the next tick.
        if (watched.hasPending() && pushCurrentPresetToDevices())
            watched.clear();
        if (!watched.hasPending())
            stopTimer (watchedChangesTimer);
    }
    else if (timerId == availabilityTimer)
    {
        controllerConnections.updateAvailability();
        if (model.getState().getChildWithName (IDs::BLUETOOTH_DEVICES).getNumChildren() == 0)
            stopTimer (availabilityTimer);
    }
    else if (timerId == handOverTimer)
    {
        presetSwitcher.finishSwitch();
        plugins.getSoundingPlugins().collectGarbage();
        gesturePayloads.collectGarbage();
        parameterLearn.learnChangedParameters();
        parameterLearn.rebindMappingsByName();
        if (!presetSwitcher.isPlaying())
            stopTimer (handOverTimer);
    }
}

//==============================================================================
// What the editor and its views ask of the processor

juce::KnownPluginList& KestrovaAudioProcessor::getKnownPlugins()
{
    return plugins.getKnownPlugins();
}

juce::ChangeBroadcaster& KestrovaAudioProcessor::getChanges()
{
    return *this;
}

juce::MessageListener& KestrovaAudioProcessor::getCommandTarget()
{
    return *this;
}

std::vector<StartUpNotice> KestrovaAudioProcessor::takeStartUpNotices()
{
    return program.takeStartUpNotices();
}

//==============================================================================
// What the model controller asks of the processor

void KestrovaAudioProcessor::requestViewReset()
{
    postMessage (new ResetView());
}

ProcessorView* KestrovaAudioProcessor::findView()
{
    return dynamic_cast<ProcessorView*> (getActiveEditor());
}

//==============================================================================
// What the plug-in graph tells: the windows, the views and the switch follow its nodes.

void KestrovaAudioProcessor::pluginNodeAdded (const juce::ValueTree& preset,
                                              juce::AudioProcessorGraph::Node::Ptr node)
{
    pluginWindowControl.createWindow (preset, std::move (node));
    // The views show the current preset's plug-in only: the others of a bank joining one by one would
    // have them built again for nothing each time.
    if (preset == getCurrentPreset())
        sendChangeMessage();
}

void KestrovaAudioProcessor::pluginNodeRemoved (const juce::AudioProcessorGraph::Node* node)
{
    pluginWindowControl.deleteWindow (node);
}

void KestrovaAudioProcessor::nodesChanged()
{
    presetSwitcher.requestRepatch();
}

void KestrovaAudioProcessor::presetPluginsMade()
{
    presetSwitcher.requestRepatch();
    pluginWindowControl.showCurrentIfOpenByDefault (true);
}
