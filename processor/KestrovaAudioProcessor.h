#pragma once

#include "core/ApplicationInfo.h"
#include "link/GesturePayload.h"
#include "processor/BlockMidiStorage.h"
#include "processor/BluetoothLink.h"
#include "processor/CommandBus.h"
#include "processor/CommandMessages.h"
#include "processor/ControllerConnections.h"
#include "processor/EditorLink.h"
#include "processor/FirmwareOffers.h"
#include "processor/GesturePayloads.h"
#include "processor/MidiRouting.h"
#include "processor/MidiThruQueue.h"
#include "processor/ModelController.h"
#include "processor/ParameterLearn.h"
#include "processor/PluginCatalogue.h"
#include "processor/PluginHost.h"
#include "processor/PluginWindows.h"
#include "processor/PresetBankCommands.h"
#include "processor/PresetGraph.h"
#include "processor/PresetSwitcher.h"
#include "processor/ProcessorModel.h"
#include "processor/ProcessorServices.h"
#include "processor/ProcessorSettings.h"
#include "processor/ProgramServices.h"
#include "processor/SetAsideReport.h"
#include "processor/StatePersistence.h"
#include "processor/UsageEvents.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>

#include <gsl/span>

#include <optional>
#include <thread>
#include <vector>

// The one audio processor of the program: it keeps the framework's overrides and puts the parts
// together. What the parts share is owned by small objects of their own: the services the program was
// started with, the model, the plug-in side, the settings file and the link to the Bluetooth adapter.
// The work is done by the collaborators, one per job, each given just the parts it uses; the
// processor forwards to them and tells them, through narrow interfaces, what they ask of it.
class KestrovaAudioProcessor : public juce::AudioProcessor,
                               public juce::AudioProcessorListener,
                               private PresetGraph::Events,
                               public juce::ValueTree::Listener,
                               public juce::MessageListener,
                               public juce::ChangeBroadcaster,
                               public juce::MultiTimer,
                               public juce::MidiInputCallback,
                               public juce::ChangeListener,
                               public EditorLink,
                               private ModelController::Host
{
public:
    using IncrementPreset = ::IncrementPreset;
    using DecrementPreset = ::DecrementPreset;
    using SelectPreset = ::SelectPreset;
    using ResetView = ::ResetView;

    KestrovaAudioProcessor();
    explicit KestrovaAudioProcessor (ProcessorServices servicesToUse);
    ~KestrovaAudioProcessor() override;

    // juce::AudioProcessor
    const juce::String getName() const override { return "Kestrova"; }
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<double>&, juce::MidiBuffer&) override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    bool isMidiEffect() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Restores a saved state: the names read with bytes that are not text replaced; nothing when the
    // bytes are not a state this program can read, in which case the model is left as it was.
    std::optional<RepairedNames> restoreState (gsl::span<const std::uint8_t> bytes);

    // The per-preset repairs of restored, loaded and new presets: duplicate ids, old synthesizer.
    void fixupPreset (juce::ValueTree preset);

    // Model queries.
    juce::ValueTree getCurrentPreset() const;
    juce::ValueTree getCurrentPresetBank() const;
    juce::ValueTree getDevicesTree() const;
    juce::String getUserId();
    void setDefaultActiveState() const;

    // Plug-in graph.
    std::optional<juce::PluginDescription> getPluginDescription (const juce::ValueTree& pluginNode) const;
    void addPluginAndPatch (const juce::PluginDescription& description, const juce::ValueTree& preset);
    void instantiatePresetPlugins();
    juce::AudioProcessorGraph::Node::Ptr getNodeForPreset (const juce::ValueTree& preset) const;
    bool storePluginState (juce::ValueTree preset);
    void removePluginNode (const juce::ValueTree& plugin);
    // Shows the preset's plug-in window and hides the others; message thread.
    void selectPluginWindow (const juce::ValueTree& preset, bool bringToFront);
    // The known plug-in behind an item of the menu juce::KnownPluginList::addToMenu builds over
    // knownPluginList's types; an empty description when the id names none.
    juce::PluginDescription getChosenPluginDescription (int menuItemId) const;

    // Sends a usage event through the analytics singleton, only while the user has agreed.
    void logAnalyticsEvent (const juce::String& name,
                            const std::vector<std::pair<juce::String, juce::String>>& parameters,
                            int eventType);

    // The command messages of the window and the views.
    void handleMessage (const juce::Message& message) override;

    // Fills the current preset's bank and program, or its learning mapping's "aux_midi", from a
    // message of the default output's device.
    void learnMidi (const juce::MidiMessage& message);

    // Applies a controller's gesture payload to the current preset's mappings, on the thread that
    // delivers it.
    void handleKestrovaPayload (const Yuvo::GesturePayload& payload);
    juce::AudioProcessorParameter* getPluginParameter (const juce::ValueTree& mapping) const;
    // The names of the current preset's plug-in parameters, in parameter order; none without a
    // hosted plug-in.
    std::optional<juce::StringArray> getPluginParameterNames() const override;
    void updatePluginParam (const juce::ValueTree& mapping, juce::AudioProcessorParameter& parameter,
                            float value) const;

    // Controller connections.
    void startScan();
    void removeDevice (const juce::String& address);
    void updateBluetoothDevice (const juce::ValueTree& adapterDevice);
    bool pushCurrentPresetToDevices();
    static juce::ValueTree findFreeSlot (const juce::ValueTree& devices);

    // juce::MidiInputCallback: MIDI from the input devices, on their driver threads.
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;

    // The parts the collaborators share.
    ProgramServices& getProgramServices() noexcept { return program; }
    const ProgramServices& getProgramServices() const noexcept { return program; }
    const ProcessorServices& getServices() const noexcept { return program.getServices(); }
    ProcessorModel& getModel() noexcept override { return model; }
    const ProcessorModel& getModel() const noexcept { return model; }
    PluginHost& getPluginHost() noexcept { return plugins; }
    const PluginHost& getPluginHost() const noexcept { return plugins; }
    ProcessorSettings& getSettings() noexcept { return settings; }
    BluetoothLink& getBluetoothLink() noexcept { return bluetooth; }

    // The collaborators the window side and the tests reach.
    GesturePayloads& getGesturePayloads() noexcept { return gesturePayloads; }
    ControllerConnections& getControllerConnections() noexcept { return controllerConnections; }
    FirmwareOffers& getFirmwareOffers() noexcept { return firmwareOffers; }
    PresetBankCommands& getPresetBankCommands() noexcept { return presetBankCommands; }
    StatePersistence& getStatePersistence() noexcept { return statePersistence; }

    static constexpr const char* versionString = ApplicationInfo::version;

private:
    void audioProcessorParameterChanged (juce::AudioProcessor* plugin, int parameterIndex,
                                         float newValue) override;
    void audioProcessorChanged (juce::AudioProcessor* plugin,
                                const juce::AudioProcessorListener::ChangeDetails& details) override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;
    void valueTreeChildOrderChanged (juce::ValueTree& parent, int, int) override;
    void timerCallback (int timerId) override;
    // Starts the timer unless it runs already.
    void runTimer (int timerId);
    // Message thread, after every change of the model.
    void modelChanged();
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    void shutDownBluetooth();
    FirmwareOffers::Services firmwareOfferServices();

    // What the model controller asks of the processor.
    void requestViewReset() override;
    ProcessorView* findView() override;

    // What the editor and its views ask (EditorLink); getModel() and getPluginParameterNames() above
    // serve it too.
    juce::KnownPluginList& getKnownPlugins() override;
    juce::ChangeBroadcaster& getChanges() override;
    juce::MessageListener& getCommandTarget() override;
    std::vector<StartUpNotice> takeStartUpNotices() override;

    // What the plug-in graph tells (PresetGraph, PresetSwitcher, ParameterLearn, PluginWindows).
    void pluginNodeAdded (const juce::ValueTree& preset, juce::AudioProcessorGraph::Node::Ptr node) override;
    void pluginNodeRemoved (const juce::AudioProcessorGraph::Node* node) override;
    void nodesChanged() override;
    void presetPluginsMade() override;

private:
    ProgramServices program;
    ProcessorModel model;
    PluginHost plugins;
    ProcessorSettings settings{program};
    BluetoothLink bluetooth{program.getServices()};
    MidiThruQueue midiThruQueue;
    BlockMidiStorage blockMidi;
    // Whether the model changed since the last new undo transaction.
    bool changedSinceUndoTick = false;
    // The thread that made the processor: the message thread.
    const std::thread::id messageThread = std::this_thread::get_id();

    // The collaborators, built after every member they use and destroyed before them.
    UsageEvents usageEvents{model, program.getServices().createAnalyticsDestination};
    // The processor stays the one listener of the known-plug-in list.
    PluginCatalogue pluginCatalogue{plugins, settings, model, program.getServices(), *this};
    // The graph, declared later, is not asked for nodes while the windows' keeper is built.
    PluginWindows pluginWindowControl{plugins, presetGraph, model, usageEvents,
                                      program.getServices().createPluginWindow};
    // Before the graph, which restores plug-ins through it; the graph is not asked while the learner is
    // built.
    ParameterLearn parameterLearn{model, presetGraph, *this};
    PresetGraph presetGraph{plugins, model, pluginCatalogue, parameterLearn, *this, *this};
    // The gesture path, declared later, is not told of a switch while the switcher is built.
    PresetSwitcher presetSwitcher{plugins, model, presetGraph, gesturePayloads};
    // The processor stays the device manager's MIDI callback and change listener.
    MidiRouting midiRouting{
        model, midiThruQueue, program.getServices().executor, program.getServices().findHostDeviceManager,
        *this, *this};
    GesturePayloads gesturePayloads{model, presetGraph, program.getServices().executor,
                                    program.getServices().keyboard};
    // Destroyed before the gesture path its connections feed.
    ControllerConnections controllerConnections{model, bluetooth, gesturePayloads, usageEvents,
                                                program.getServices()};
    // Its updater disconnects through the connections' adapter, so it goes first.
    FirmwareOffers firmwareOffers{model.getState(), firmwareOfferServices()};
    ModelController modelController{
        model,          plugins,         presetGraph,           pluginCatalogue, pluginWindowControl,
        presetSwitcher, gesturePayloads, controllerConnections, usageEvents,     *this};
    StatePersistence statePersistence{model, presetGraph, modelController, usageEvents};
    PresetBankCommands presetBankCommands{model, settings, presetGraph, [this] { return getActiveEditor(); }};
    CommandBus commandBus{
        model, plugins.getKnownPlugins(), pluginWindowControl, controllerConnections, presetBankCommands,
        *this};

    JUCE_DECLARE_WEAK_REFERENCEABLE (KestrovaAudioProcessor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestrovaAudioProcessor)
};

// The one place the processor is made: the holder calls it with its services. The caller owns it.
juce::AudioProcessor* createPluginFilter (ProcessorServices services);
