#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/MessageLoopWaits.h"

#include "core/IdentifiersBluetooth.h"
#include "processor/PresetBank.h"
#include "processor/ProcessorView.h"
#include "tests/support/PrivateHome.h"
#include "tests/support/TestPaths.h"

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

namespace
{
juce::StringArray propertyNames (const juce::ValueTree& tree)
{
    juce::StringArray names;
    for (int i = 0; i < tree.getNumProperties(); ++i)
        names.add (tree.getPropertyName (i).toString());
    names.sort (false);
    return names;
}

juce::StringArray childTypes (const juce::ValueTree& tree)
{
    juce::StringArray types;
    for (const auto& child : tree)
        types.add (child.getType().toString());
    return types;
}

class FakeAdapter : public BluetoothAdapterHandle
{
public:
    // A status report that arrives while the processor is being torn down.
    ~FakeAdapter() override { tree.setProperty (IDs::status, 1, nullptr); }

    juce::ValueTree getTree() override { return tree; }

    juce::ValueTree tree{IDs::BLUETOOTH_ADAPTER};
};

// An update wrapper whose teardown makes the adapter report a status.
class ReportingUpdate : public ApplicationUpdate
{
public:
    explicit ReportingUpdate (juce::ValueTree& adapterTree)
        : tree (adapterTree)
    {
    }
    ~ReportingUpdate() override { tree.setProperty (IDs::status, 0, nullptr); }
    void checkForUpdatesWithoutWindow() override {}

private:
    juce::ValueTree& tree;
};
} // namespace

TEST (KestrovaAudioProcessor, FreshModelHasTheDefaultBankAndTwoEmptySlots)
{
    KestrovaAudioProcessor processor (createTestServices());
    const auto& state = processor.getModel().getState();

    EXPECT_EQ (propertyNames (state), juce::StringArray ({"sidebar_visible", "user_id", "version"}));
    EXPECT_EQ (state[IDs::version].toString(), "0.12.3");
    EXPECT_TRUE (state[IDs::user_id].toString().containsOnly ("0123456789abcdef"));
    EXPECT_EQ (state[IDs::user_id].toString().length(), 32);

    EXPECT_EQ (childTypes (state), juce::StringArray ({"PRESET_BANK", "AVAILABLE_DEVICES", "DEVICES"}));
    EXPECT_EQ (childTypes (state.getChildWithName (IDs::DEVICES)),
               juce::StringArray ({"EMPTY_SLOT", "EMPTY_SLOT"}));

    const auto bank = state.getChildWithName (IDs::PRESET_BANK);
    EXPECT_EQ (bank.getNumChildren(), 16);
    EXPECT_EQ (bank[IDs::selected_id], bank.getChild (0)[IDs::id]);
    EXPECT_EQ (processor.getCurrentPreset(), bank.getChild (0));

    EXPECT_EQ (processor.getName(), "Kestrova");
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_TRUE (processor.getProgramName (0).isEmpty());
}

TEST (KestrovaAudioProcessor, OnlyWatchedChangesWaitForAPushToTheControllers)
{
    KestrovaAudioProcessor processor (createTestServices());
    auto& watched = processor.getModel().getWatchedChanges();
    const auto collect = [&watched] { watched.collect(); };
    // As after a push: nothing changed, nothing waits.
    watched.clear();

    // Changes anywhere in the model: properties set and nodes added.
    juce::ValueTree scratch ("SCRATCH");
    processor.getCurrentPreset().appendChild (scratch, nullptr);
    for (const auto* property : {"sidebar_visible", "analytics_enabled", "node_id", "state"})
        scratch.setProperty (property, 1, nullptr);
    scratch.appendChild (juce::ValueTree ("OTHER"), nullptr);
    collect();
    EXPECT_FALSE (watched.hasPending());

    const char* const watchedProperties[] = {"selected_id",
                                             "tap_sensitivity",
                                             "active",
                                             "editing",
                                             "points",
                                             "yuvo_id",
                                             "type",
                                             "curve_type",
                                             "sensitivity",
                                             "use_velocity",
                                             "center_value",
                                             "aux_midi",
                                             "mapping",
                                             "mute",
                                             "solo",
                                             "button_event",
                                             "click_type",
                                             "yuvofront_output_id",
                                             "tap_velocity_output_id",
                                             "name",
                                             "custom_preset_name",
                                             "midi_channel",
                                             "midi_bank_msb",
                                             "midi_bank_lsb",
                                             "midi_program",
                                             "accumulative_movements"};
    for (const auto* property : watchedProperties)
        scratch.setProperty (property, 2, nullptr);
    for (const auto* type : {"MAPPING", "YUVO", "PRESET", "DEVICES", "PRESET_BANK"})
        scratch.appendChild (juce::ValueTree (type), nullptr);
    collect();
    collect(); // each waits once

    auto pending = watched.getPending();
    std::sort (pending.begin(), pending.end(),
               [] (const auto& a, const auto& b) { return a.toString() < b.toString(); });
    juce::StringArray expected (watchedProperties, (int) std::size (watchedProperties));
    expected.addArray ({"MAPPING", "YUVO", "PRESET", "DEVICES", "PRESET_BANK"});
    expected.sort (false);
    juce::StringArray names;
    for (const auto& identifier : pending)
        names.add (identifier.toString());
    EXPECT_EQ (names, expected);
}

TEST (KestrovaAudioProcessor, LogsWhyTheVirtualMidiPortsCannotBeMade)
{
    constexpr auto missing = "kestrova-no-such-sequencer";
    snd_seq_t* sequencer = nullptr;
    const auto error = snd_seq_open (&sequencer, missing, SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK);
    ASSERT_LT (error, 0);

    auto services = createTestServices();
    useAlsaVirtualMidi (services, missing);
    KestrovaAudioProcessor processor (std::move (services));

    // Said in this run's log file, which the user is pointed to, not only on the error output.
    const auto* log = dynamic_cast<juce::FileLogger*> (juce::Logger::getCurrentLogger());
    ASSERT_NE (log, nullptr);
    EXPECT_TRUE (log->getLogFile().loadFileAsString().contains (
        juce::String ("Virtual MIDI: the ALSA sequencer could not be opened: ") + snd_strerror (error)));
    EXPECT_EQ (processor.getServices().virtualMidiPorts, nullptr);
}

TEST (KestrovaAudioProcessor, KnowsTheBuiltInInstrumentsTheDefaultBankNames)
{
    // No plug-in list an earlier test saved.
    const PrivateHome home{"kestrova-settings"};
    KestrovaAudioProcessor processor (createTestServices());

    EXPECT_EQ (processor.getPluginHost().getKnownPlugins().getNumTypes(), 2);
    for (const auto& preset : processor.getModel().getState().getChildWithName (IDs::PRESET_BANK))
    {
        const auto pluginNode = preset.getChildWithName (IDs::PLUGIN);
        if (!pluginNode.isValid())
            continue;
        EXPECT_TRUE (processor.getPluginDescription (pluginNode).has_value())
            << pluginNode[IDs::id].toString();
    }
}

TEST (KestrovaAudioProcessor, KeepsItsPropertiesFileInTheApplicationDataFolder)
{
    KestrovaAudioProcessor processor (createTestServices());
    const auto expected = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                              .getChildFile ("Kestrova")
                              .getChildFile ("Kestrova");
    EXPECT_EQ (processor.getSettings().getFile().getFile().getFullPathName(), expected.getFullPathName());
    EXPECT_TRUE (expected.getFullPathName().startsWith (
        juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", "?")));
}

// A plug-in list holding text beside an element stopped every start in the framework's reader; it is
// set aside and the list starts afresh with the built-in instruments.
TEST (KestrovaAudioProcessor, ADamagedPropertiesFileIsSetAsideAndTheListStartsAfresh)
{
    const auto file = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                          .getChildFile ("Kestrova")
                          .getChildFile ("Kestrova");
    const auto damaged = juce::File (test_paths::fixtures)
                             .getChildFile ("settings")
                             .getChildFile ("text-beside-element.settings");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (damaged.copyFileTo (file));

    const auto aside = file.getSiblingFile ("Kestrova-unreadable");
    {
        KestrovaAudioProcessor processor (createTestServices());
        EXPECT_EQ (processor.getPluginHost().getKnownPlugins().getNumTypes(), 2);
        // The window tells the user once it stands: what starts afresh, and where the file is kept.
        ASSERT_EQ (processor.getProgramServices().getStartUpNotices().size(), 1u);
        EXPECT_EQ (processor.getProgramServices().getStartUpNotices()[0].message,
                   "The plug-in settings file " + file.getFullPathName() +
                       " could not be read, so the list of scanned plug-ins starts empty and \"Save\" asks "
                       "where to save the preset bank. It is kept unchanged in " +
                       aside.getFullPathName() + ".");
    }

    EXPECT_TRUE (aside.hasIdenticalContentTo (damaged));
    aside.deleteFile();
    file.deleteFile();
}

TEST (KestrovaAudioProcessor, AcceptsMatchingMonoOrStereoLayoutsOnly)
{
    KestrovaAudioProcessor processor (createTestServices());
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto quad = juce::AudioChannelSet::quadraphonic();

    struct Case
    {
        juce::AudioChannelSet input, output;
        bool supported;
    };
    for (const auto& c : {Case{stereo, stereo, true}, Case{mono, mono, true}, Case{stereo, mono, false},
                          Case{quad, quad, false}, Case{{}, stereo, false}})
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.supported)
            << c.input.getDescription() << " -> " << c.output.getDescription();
    }
}

TEST (KestrovaAudioProcessor, SendsUsageEventsOnlyWithConsent)
{
    std::vector<juce::AnalyticsDestination::AnalyticsEvent> events;
    auto services = createTestServices();
    services.createAnalyticsDestination = [&] { return std::make_unique<CapturingDestination> (events); };
    KestrovaAudioProcessor processor (std::move (services));

    processor.logAnalyticsEvent ("page_view", {{"page", "a"}}, 4);
    EXPECT_TRUE (events.empty());

    processor.getModel().getState().setProperty (IDs::analytics_enabled, true, nullptr);
    processor.logAnalyticsEvent ("page_view", {{"page", "a"}, {"PAGE", "b"}}, 4);
    ASSERT_EQ (events.size(), 1u);
    EXPECT_EQ (events[0].name, "page_view");
    EXPECT_EQ (events[0].eventType, 4);
    EXPECT_EQ (events[0].parameters.size(), 1);
    EXPECT_EQ (events[0].parameters["page"], "b");
    EXPECT_EQ (events[0].userID, processor.getUserId());

    juce::Analytics::getInstance()->getDestinations().clear();
}

TEST (KestrovaAudioProcessor, BluetoothReportsDuringShutDownNoLongerReachTheProcessor)
{
    juce::ValueTree observed;
    {
        auto services = createTestServices();
        services.createBluetoothAdapter = [] { return std::make_unique<FakeAdapter>(); };
        juce::ValueTree adapterTree;
        // The update wrapper goes early in the shut-down, long before the adapter: the report it
        // triggers stands for one that arrives at any moment of the shut-down.
        services.createApplicationUpdate = [&adapterTree]
        { return std::make_unique<ReportingUpdate> (adapterTree); };
        KestrovaAudioProcessor processor (std::move (services));
        observed = processor.getModel().getState();

        // While running, the adapter's status is mirrored into the model.
        auto* adapter = dynamic_cast<FakeAdapter*> (processor.getBluetoothLink().getHandle());
        ASSERT_NE (adapter, nullptr);
        adapterTree = adapter->tree;
        adapter->tree.setProperty (IDs::status, 2, nullptr);
        EXPECT_EQ ((int) observed[IDs::bluetooth_status], 2);
    }
    EXPECT_EQ ((int) observed[IDs::bluetooth_status], 2);
}

TEST (KestrovaAudioProcessor, APluginThatLeavesTheListKeepsItsPresetData)
{
    KestrovaAudioProcessor processor (createTestServices());
    const auto description = TestPluginFormat::describe ("Keys");
    processor.getPluginHost().getKnownPlugins().addType (description);

    auto bank = processor.getModel().getState().getChildWithName (IDs::PRESET_BANK);
    auto preset = makeTestPreset ("p1", "Keys");
    juce::ValueTree mapping (IDs::MAPPING);
    mapping.setProperty (IDs::parameter_id, 1, nullptr).setProperty (IDs::parameter_name, "Tone", nullptr);
    preset.appendChild (mapping, nullptr);
    bank.appendChild (preset, nullptr);

    processor.getPluginHost().getKnownPlugins().removeType (description);
    processor.getPluginHost().getKnownPlugins().dispatchPendingMessages();

    const auto plugin = preset.getChildWithName (IDs::PLUGIN);
    ASSERT_TRUE (plugin.isValid());
    EXPECT_TRUE ((bool) plugin[pluginMissing]);
    EXPECT_EQ ((int) mapping[IDs::parameter_id], 1);
    EXPECT_EQ (mapping[IDs::parameter_name].toString(), "Tone");
    EXPECT_FALSE (stripTransientProperties (bank)
                      .getChildWithProperty (IDs::id, "p1")
                      .getChildWithName (IDs::PLUGIN)
                      .hasProperty (pluginMissing));

    processor.getPluginHost().getKnownPlugins().addType (description);
    processor.getPluginHost().getKnownPlugins().dispatchPendingMessages();
    EXPECT_FALSE (plugin.hasProperty (pluginMissing));

    // The built-in instruments cannot leave the list: they are added back at once.
    processor.getPluginHost().getKnownPlugins().clear();
    processor.getPluginHost().getKnownPlugins().dispatchPendingMessages();
    EXPECT_EQ (processor.getPluginHost().getKnownPlugins().getNumTypes(), 2);
}

TEST (KestrovaAudioProcessor, StepsPresetsWithWrapAround)
{
    KestrovaAudioProcessor processor (createTestServices());
    auto bank = replaceBank (processor,
                             {makeTestPreset ("a", {}), makeTestPreset ("b", {}), makeTestPreset ("c", {})});

    struct Case
    {
        juce::String from;
        bool increment;
        juce::String to;
    };
    // "gone" names no preset of the bank, as when a controller's front preset is being edited.
    for (const auto& c : {Case{"c", true, "a"}, Case{"a", false, "c"}, Case{"b", true, "c"},
                          Case{"gone", true, "a"}, Case{"gone", false, "c"}})
    {
        bank.setProperty (IDs::selected_id, c.from, nullptr);
        if (c.increment)
            processor.handleMessage (KestrovaAudioProcessor::IncrementPreset());
        else
            processor.handleMessage (KestrovaAudioProcessor::DecrementPreset());
        EXPECT_EQ (bank[IDs::selected_id].toString(), c.to) << c.from << (c.increment ? " +" : " -");

        // A controller's preset button commands the same step through a child it appends.
        bank.setProperty (IDs::selected_id, c.from, nullptr);
        juce::ValueTree command (c.increment ? IDs::INCREMENT_PRESET : IDs::DECREMENT_PRESET);
        processor.getModel().getState().appendChild (command, nullptr);
        processor.getModel().getState().removeChild (command, nullptr);
        EXPECT_TRUE (pumpMessagesUntil ([&] { return bank[IDs::selected_id].toString() != c.from; }));
        EXPECT_EQ (bank[IDs::selected_id].toString(), c.to)
            << c.from << (c.increment ? " +" : " -") << " child";
    }
}

TEST (KestrovaAudioProcessor, SelectsPresetsByIndexAndIgnoresIndicesPastTheBank)
{
    KestrovaAudioProcessor processor (createTestServices());
    auto bank = replaceBank (processor, {makeTestPreset ("a", {}), makeTestPreset ("b", {})});
    bank.setProperty (IDs::selected_id, "a", nullptr);

    for (const auto& [index, selected] :
         {std::pair{1, "b"}, std::pair{2, "b"}, std::pair{-1, "b"}, std::pair{0, "a"}})
    {
        processor.handleMessage (KestrovaAudioProcessor::SelectPreset (index));
        EXPECT_EQ (bank[IDs::selected_id].toString(), selected) << index;
    }
}

TEST (KestrovaAudioProcessor, GesturesWaitAfterAPresetSwitchUntilNoControllerTakesSlots)
{
    KestrovaAudioProcessor processor (createTestServices());
    auto devices = processor.getDevicesTree();
    juce::ValueTree first (IDs::YUVO), second (IDs::YUVO);
    devices.addChild (first, 0, nullptr);
    devices.addChild (second, 1, nullptr);

    auto bank = processor.getModel().getState().getChildWithName (IDs::PRESET_BANK);
    bank.setProperty (IDs::selected_id, bank.getChild (1)[IDs::id], nullptr);
    EXPECT_TRUE (processor.getGesturePayloads().isPaused());

    first.setProperty (IDs::is_sending_slots, true, nullptr);
    second.setProperty (IDs::is_sending_slots, true, nullptr);
    first.setProperty (IDs::is_sending_slots, false, nullptr);
    EXPECT_TRUE (processor.getGesturePayloads().isPaused());
    second.setProperty (IDs::is_sending_slots, false, nullptr);
    EXPECT_FALSE (processor.getGesturePayloads().isPaused());
}

TEST (KestrovaAudioProcessor, LearnsBankProgramAndMappingMidi)
{
    KestrovaAudioProcessor processor (createTestServices());
    auto preset = processor.getCurrentPreset();
    juce::ValueTree mapping (IDs::MAPPING, {{IDs::id, "m"}, {IDs::midi_learn, true}});
    preset.appendChild (mapping, nullptr);

    // A preset whose midi_learn is false still learns: the property's presence counts.
    preset.setProperty (IDs::midi_learn, false, nullptr);
    processor.learnMidi (juce::MidiMessage::controllerEvent (1, 0, 2));
    processor.learnMidi (juce::MidiMessage::controllerEvent (1, 32, 5));
    processor.learnMidi (juce::MidiMessage::programChange (1, 9));
    EXPECT_EQ ((int) preset[IDs::midi_bank_msb], 2);
    EXPECT_EQ ((int) preset[IDs::midi_bank_lsb], 5);
    EXPECT_EQ ((int) preset[IDs::midi_program], 9);
    EXPECT_FALSE (preset.hasProperty (IDs::midi_learn));
    EXPECT_TRUE (mapping.hasProperty (IDs::midi_learn)) << "the preset learnt first";

    processor.learnMidi (juce::MidiMessage::noteOn (1, 60, 1.0f));
    EXPECT_FALSE (mapping.hasProperty (IDs::aux_midi)) << "a mapping learns controllers and pitch wheel only";

    processor.learnMidi (juce::MidiMessage (0xe0, 0x00, 0x40));
    EXPECT_EQ (mapping[IDs::aux_midi].toString(), "e0 00 40");
    EXPECT_FALSE (mapping.hasProperty (IDs::midi_learn));
}

TEST (KestrovaAudioProcessor, AChannelChangeMovesTheMappingsMidiToThatChannel)
{
    KestrovaAudioProcessor processor (createTestServices());
    auto preset = processor.getCurrentPreset();

    struct Case
    {
        const char* before;
        const char* after;
    };
    const Case cases[] = {{"90 3c 7f", "93 3c 7f"}, {"b0 0f 00", "b3 0f 00"},       {"EF 01 02", "e3 01 02"},
                          {"953C7F", "93 3c 7f"},   {"70 3c 7f", "70 3c 7f"},       {"90 80 00", "90 80 00"},
                          {"90 3c 80", "90 3c 80"}, {"f8 00 00", "f8 00 00"},       {"F0 01 02", "F0 01 02"},
                          {"90 3c", "90 3c"},       {"90 3c 7f 01", "90 3c 7f 01"}, {"note", "note"}};
    std::vector<juce::ValueTree> mappings;
    for (const auto& c : cases)
    {
        mappings.emplace_back (
            IDs::MAPPING, std::initializer_list<juce::NamedValueSet::NamedValue>{{IDs::aux_midi, c.before}});
        preset.appendChild (mappings.back(), nullptr);
    }

    // Only the preset's own mappings follow its channel.
    juce::ValueTree nested (IDs::MAPPING, {{IDs::aux_midi, "90 3c 7f"}});
    juce::ValueTree group ("GROUP");
    group.appendChild (nested, nullptr);
    preset.appendChild (group, nullptr);

    processor.getModel().getUndoManager().beginNewTransaction();
    preset.setProperty (IDs::midi_channel, 3, nullptr);
    ASSERT_TRUE (
        pumpMessagesUntil ([&] { return mappings[0][IDs::aux_midi].toString() != cases[0].before; }));
    for (std::size_t i = 0; i < mappings.size(); ++i)
        EXPECT_EQ (mappings[i][IDs::aux_midi].toString(), cases[i].after) << cases[i].before;
    EXPECT_EQ (nested[IDs::aux_midi].toString(), "90 3c 7f");

    processor.getModel().getUndoManager().undo();
    EXPECT_EQ (mappings[0][IDs::aux_midi].toString(), cases[0].before);
}

// Both follow-ups of two quick changes read the channel when they run, so the mapping changes once.
TEST (KestrovaAudioProcessor, QuickChannelChangesBothUseTheCurrentChannel)
{
    KestrovaAudioProcessor processor (createTestServices());
    auto preset = processor.getCurrentPreset();
    juce::ValueTree mapping (IDs::MAPPING, {{IDs::aux_midi, "90 3c 7f"}});
    preset.appendChild (mapping, nullptr);

    struct Counter : juce::ValueTree::Listener
    {
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property) override
        {
            changes += property == IDs::aux_midi ? 1 : 0;
        }
        int changes = 0;
    } counter;
    mapping.addListener (&counter);

    preset.setProperty (IDs::midi_channel, 7, nullptr);
    preset.setProperty (IDs::midi_channel, 2, nullptr);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return mapping[IDs::aux_midi].toString() == "92 3c 7f"; }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    EXPECT_EQ (mapping[IDs::aux_midi].toString(), "92 3c 7f");
    EXPECT_EQ (counter.changes, 1);
    mapping.removeListener (&counter);
}

TEST (KestrovaAudioProcessor, AChannelFollowUpAfterTheProcessorIsGoneChangesNothing)
{
    juce::ValueTree mapping (IDs::MAPPING, {{IDs::aux_midi, "90 3c 7f"}});

    {
        KestrovaAudioProcessor processor (createTestServices());
        auto preset = processor.getCurrentPreset();
        preset.appendChild (mapping, nullptr);
        preset.setProperty (IDs::midi_channel, 4, nullptr);
    }

    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (mapping[IDs::aux_midi].toString(), "90 3c 7f");
}

TEST (KestrovaAudioProcessor, RemovingPresetsKeepsOneSelected)
{
    KestrovaAudioProcessor processor (createTestServices());
    auto bank =
        replaceBank (processor, {makeTestPreset ("a", {}), makeTestPreset ("b", {}), makeTestPreset ("c", {}),
                                 makeTestPreset ("d", {}), makeTestPreset ("e", {})});

    bank.setProperty (IDs::selected_id, "c", nullptr);
    bank.removeChild (2, nullptr);
    EXPECT_EQ (bank[IDs::selected_id].toString(), "d");

    bank.setProperty (IDs::selected_id, "e", nullptr);
    bank.removeChild (3, nullptr);
    EXPECT_EQ (bank[IDs::selected_id].toString(), "d");

    while (bank.getNumChildren() > 1)
        bank.removeChild (0, nullptr);
    bank.removeChild (0, nullptr);
    ASSERT_EQ (bank.getNumChildren(), 1);
    EXPECT_TRUE (bank.getChild (0)[IDs::name].toString().isEmpty());
    EXPECT_EQ (bank[IDs::selected_id], bank.getChild (0)[IDs::id]);
}

TEST (KestrovaAudioProcessor, RemovingAPluginUnbindsItsMappingsUndoably)
{
    KestrovaAudioProcessor processor (createTestServices());
    auto preset = makeTestPreset ("p", "Keys");
    juce::ValueTree mapping (IDs::MAPPING, {{IDs::parameter_id, 3}, {IDs::parameter_name, "Cutoff"}});
    preset.appendChild (mapping, nullptr);
    replaceBank (processor, {preset});

    processor.getModel().getUndoManager().beginNewTransaction();
    preset.removeChild (preset.getChildWithName (IDs::PLUGIN), &processor.getModel().getUndoManager());
    EXPECT_FALSE (mapping.hasProperty (IDs::parameter_id));
    EXPECT_FALSE (mapping.hasProperty (IDs::parameter_name));

    processor.getModel().getUndoManager().undo();
    EXPECT_EQ ((int) mapping[IDs::parameter_id], 3);
    EXPECT_EQ (mapping[IDs::parameter_name].toString(), "Cutoff");
    EXPECT_TRUE (preset.getChildWithName (IDs::PLUGIN).isValid());
}

TEST (KestrovaAudioProcessor, TimersRunOnlyWhileTheyHaveWork)
{
    KestrovaAudioProcessor processor (createTestServices());
    const auto running = [&processor] (int timerId) { return processor.isTimerRunning (timerId); };
    const auto resting = [&running] { return !running (2) && !running (3) && !running (5) && !running (6); };
    // Building the model is a change; once its work is done no timer wakes the program.
    ASSERT_TRUE (pumpMessagesUntil (resting));

    // An edit starts a new undo transaction and is pushed to the controllers in time.
    auto bank = processor.getCurrentPresetBank();
    bank.setProperty (IDs::name, "First", &processor.getModel().getUndoManager());
    EXPECT_TRUE (running (2));
    EXPECT_TRUE (running (3));
    ASSERT_TRUE (pumpMessagesUntil (resting));
    bank.setProperty (IDs::name, "Second", &processor.getModel().getUndoManager());
    processor.getModel().getUndoManager().undo();
    EXPECT_EQ (bank[IDs::name].toString(), "First") << "an edit after a pause is its own undo step";

    // A listed device is looked after until the list is empty again.
    auto devices = processor.getModel().getState().getOrCreateChildWithName (IDs::BLUETOOTH_DEVICES, nullptr);
    devices.appendChild ({IDs::BLUETOOTH_DEVICE, {{IDs::address, "00:0b:57:00:00:09"}, {IDs::last_seen, 0}}},
                         nullptr);
    EXPECT_TRUE (running (5));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return devices.getNumChildren() == 0 && resting(); }))
        << "a device out of reach is dropped";

    // The hand-over runs while the device plays.
    processor.prepareToPlay (44100.0, 256);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return running (6); }));
    processor.releaseResources();
    EXPECT_TRUE (pumpMessagesUntil (resting));
}

namespace
{
class CountingEditor : public juce::AudioProcessorEditor, public ProcessorView
{
public:
    CountingEditor (juce::AudioProcessor& processor, int& resetCount)
        : juce::AudioProcessorEditor (processor)
        , resets (resetCount)
    {
    }

    void resetView() override { ++resets; }

private:
    int& resets;
};
} // namespace

TEST (KestrovaAudioProcessor, WindowCodeComesFromTheServicesAndANewBankResetsTheEditor)
{
    int resets = 0;
    // The look the editor is drawn with is told by a colour of its own: a look-and-feel made after the
    // processor's is gone may take the same address.
    const auto background = juce::ResizableWindow::backgroundColourId;
    const auto marked = juce::Colour (0xff123456);
    const auto defaultBackground = [] {
        return juce::LookAndFeel::getDefaultLookAndFeel().findColour (
            juce::ResizableWindow::backgroundColourId);
    };
    auto services = createTestServices();
    services.createLookAndFeel = [&]
    {
        auto look = std::make_unique<juce::LookAndFeel_V4>();
        look->setColour (background, marked);
        return look;
    };
    services.createEditor = [&resets] (juce::AudioProcessor& owner, EditorLink&)
    { return new CountingEditor (owner, resets); };

    {
        KestrovaAudioProcessor processor (std::move (services));
        ASSERT_NE (processor.getProgramServices().getLookAndFeel(), nullptr);
        EXPECT_EQ (defaultBackground(), marked);

        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        ASSERT_NE (dynamic_cast<CountingEditor*> (editor.get()), nullptr);
        EXPECT_EQ (editor->findColour (background), marked);

        // The bank of the fresh model has posted its reset already.
        messageLoop::deliverPosted();
        resets = 0;
        replaceBank (processor, {makeTestPreset ("a", {})});
        EXPECT_TRUE (pumpMessagesUntil ([&resets] { return resets == 1; }));

        processor.editorBeingDeleted (editor.get());
    }
    EXPECT_NE (defaultBackground(), marked) << "no default look-and-feel outlives its owner";

    KestrovaAudioProcessor headless (createTestServices());
    EXPECT_EQ (headless.getProgramServices().getLookAndFeel(), nullptr);
    EXPECT_EQ (headless.createEditor(), nullptr);
}
