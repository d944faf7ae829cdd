#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/MessageLoopWaits.h"

#include "core/IdentifiersBluetooth.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
struct ProcessorAudio : ::testing::Test
{
    KestrovaAudioProcessor processor{createTestServices()};
    juce::AudioBuffer<float> buffer{2, 64};
    juce::ValueTree bank;

    void SetUp() override
    {
        for (const auto* name : {"Keys", "Pads"})
            processor.getPluginHost().getKnownPlugins().addType (TestPluginFormat::describe (name));
        bank = replaceBank (processor, {makeTestPreset ("keys", "Keys"), makeTestPreset ("pads", "Pads"),
                                        makeTestPreset ("empty", {})});
        prepareAndMakePlugins (processor, 44100.0, 64);
    }

    juce::MidiBuffer render (juce::MidiBuffer midi = {})
    {
        buffer.clear();
        processor.processBlock (buffer, midi);
        return midi;
    }

    // One block with the messages at its start, and what the message thread then does.
    void play (std::initializer_list<juce::MidiMessage> messages)
    {
        juce::MidiBuffer midi;
        for (const auto& message : messages)
            midi.addEvent (message, 0);
        render (midi);
        runHandOver (processor);
    }

    // Blocks without MIDI for as long as an old preset takes to fade out.
    void renderThroughFade()
    {
        for (double played = 0.0; played < SoundingPlugins::fadeMs * 44.1; played += buffer.getNumSamples())
            render();
    }

    TestPluginInstance& plugin (const char* presetId)
    {
        auto* instance = getTestPlugin (processor, bank.getChildWithProperty (IDs::id, presetId));
        EXPECT_NE (instance, nullptr);
        return *instance;
    }

    bool isBypassed (const char* presetId)
    {
        return processor.getNodeForPreset (bank.getChildWithProperty (IDs::id, presetId))->isBypassed();
    }

    static juce::MidiBuffer noteOn()
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 3);
        return midi;
    }

    static std::vector<juce::MidiMessage> messagesOf (const juce::MidiBuffer& midi,
                                                      std::vector<int>* positions = nullptr)
    {
        std::vector<juce::MidiMessage> messages;
        for (const auto metadata : midi)
        {
            messages.push_back (metadata.getMessage());
            if (positions != nullptr)
                positions->push_back (metadata.samplePosition);
        }
        return messages;
    }
};
} // namespace

TEST_F (ProcessorAudio, APresetSwitchSilencesTheOldPluginAndTheNewOnePlaysTheBlock)
{
    render(); // the block after preparing patches the first preset in
    EXPECT_FALSE (isBypassed ("keys"));
    EXPECT_TRUE (isBypassed ("pads"));

    render (noteOn());
    plugin ("keys").received.clear();
    plugin ("pads").received.clear();
    processor.handleIncomingMidiMessage (nullptr, juce::MidiMessage::controllerEvent (1, 7, 100));

    bank.setProperty (IDs::selected_id, "pads", nullptr);
    const auto output = render (noteOn());

    // The old plug-in hears every channel's pedals lifted and notes turned off instead of the block's
    // MIDI; the new one plays the block, the note struck in it included.
    juce::MidiBuffer silencing;
    SoundingPlugins::addSilencing (silencing, 0);
    const auto& old = plugin ("keys").received;
    ASSERT_EQ (old.size(), (std::size_t) silencing.getNumEvents());
    std::size_t i = 0;
    for (const auto metadata : silencing)
    {
        EXPECT_EQ (old[i].message.getDescription(), metadata.getMessage().getDescription()) << i;
        EXPECT_EQ (old[i++].samplePosition, 0);
    }
    const auto& heard = plugin ("pads").received;
    ASSERT_EQ (heard.size(), 1u);
    EXPECT_TRUE (heard[0].message.isNoteOn());
    EXPECT_EQ (heard[0].samplePosition, 3);
    EXPECT_TRUE (output.isEmpty()) << "no thru in the switching block";
    EXPECT_FALSE (isBypassed ("pads"));

    // The old plug-in fades out over the next blocks, hearing nothing, and is bypassed after.
    plugin ("keys").received.clear();
    plugin ("pads").received.clear();
    runHandOver (processor);
    EXPECT_FALSE (isBypassed ("keys")) << "bypassed while it still fades";
    const auto next = render (noteOn());
    for (int block = 0; block < 4; ++block)
        render (noteOn());
    runHandOver (processor);
    EXPECT_TRUE (isBypassed ("keys"));
    EXPECT_TRUE (plugin ("keys").received.empty());
    EXPECT_EQ (plugin ("pads").received.size(), 5u);

    // The block after the switch forwards what waited.
    const auto forwarded = messagesOf (next);
    ASSERT_EQ (forwarded.size(), 1u);
    EXPECT_TRUE (forwarded[0].isController());
}

// Notes struck on the old preset under the sustain pedal, a note struck just after the switch, and the
// keys and the pedal released later: no plug-in is left holding a note, as the hand-over timer comes
// whenever it comes.
TEST_F (ProcessorAudio, NoNoteIsLeftHeldAcrossASwitch)
{
    render();
    runHandOver (processor);
    const auto pedal = [] (bool down) { return juce::MidiMessage::controllerEvent (1, 64, down ? 127 : 0); };

    play ({pedal (true), juce::MidiMessage::noteOn (1, 60, 0.8f), juce::MidiMessage::noteOn (1, 64, 0.8f)});
    bank.setProperty (IDs::selected_id, "pads", nullptr);
    play ({});
    play ({juce::MidiMessage::noteOn (1, 67, 0.8f)});
    for (int block = 0; block < 4; ++block)
        play ({});
    play ({juce::MidiMessage::noteOff (1, 60), juce::MidiMessage::noteOff (1, 64),
           juce::MidiMessage::noteOff (1, 67), pedal (false)});

    EXPECT_EQ (plugin ("keys").heldNotes(), 0);
    EXPECT_EQ (plugin ("pads").heldNotes(), 0);
    EXPECT_TRUE (isBypassed ("keys"));
}

// The wheels and pressure moved on one preset and let go on another: back on the first, its notes play
// as the controllers now stand, at rest.
TEST_F (ProcessorAudio, APresetComesBackWithItsWheelsAndPressureAtRest)
{
    render();
    runHandOver (processor);
    const auto select = [this] (const char* presetId)
    {
        bank.setProperty (IDs::selected_id, presetId, nullptr);
        play ({});
        renderThroughFade();
        runHandOver (processor);
    };

    for (const auto channel : {1, 16})
        play ({juce::MidiMessage::pitchWheel (channel, 16383),
               juce::MidiMessage::controllerEvent (channel, 1, 127),
               juce::MidiMessage::channelPressureChange (channel, 100),
               juce::MidiMessage::noteOn (channel, 60, 0.8f)});
    select ("pads");
    for (const auto channel : {1, 16})
        play ({juce::MidiMessage::noteOff (channel, 60), juce::MidiMessage::pitchWheel (channel, 8192),
               juce::MidiMessage::controllerEvent (channel, 1, 0),
               juce::MidiMessage::channelPressureChange (channel, 0)});
    select ("keys");
    for (const auto channel : {1, 16})
        play ({juce::MidiMessage::noteOn (channel, 62, 0.8f)});

    using Controllers = TestPluginInstance::Controllers;
    const Controllers bent{16383, 127, 100}, atRest{};
    EXPECT_EQ (plugin ("keys").controllersOfNotesStruck(),
               std::vector<Controllers> ({bent, bent, atRest, atRest}));

    // For plug-ins that follow it, every channel's other controllers are reset too.
    std::set<int> reset;
    for (const auto& event : plugin ("keys").received)
        if (event.message.isResetAllControllers())
            reset.insert (event.message.getChannel());
    EXPECT_EQ (reset.size(), 16u);
}

namespace
{
float largestStep (const std::vector<float>& samples)
{
    float largest = 0.0f;
    for (std::size_t i = 1; i < samples.size(); ++i)
        largest = std::max (largest, std::abs (samples[i] - samples[i - 1]));
    return largest;
}
} // namespace

// The old preset's tone fades out instead of stopping in one sample: no step at the switch is larger
// than the tone's own.
TEST_F (ProcessorAudio, TheOldPresetFadesOutWithoutAClick)
{
    render();
    runHandOver (processor);
    plugin ("keys").toneHz = 220.0;

    const auto play = [this] (int blocks)
    {
        std::vector<float> left;
        for (int block = 0; block < blocks; ++block)
        {
            render();
            runHandOver (processor);
            left.insert (left.end(), buffer.getReadPointer (0),
                         buffer.getReadPointer (0) + buffer.getNumSamples());
        }
        return left;
    };

    const auto steady = play (8);
    bank.setProperty (IDs::selected_id, "pads", nullptr);
    auto across = play (8);
    across.insert (across.begin(), steady.back());

    EXPECT_GT (largestStep (steady), 0.01f);
    EXPECT_LE (largestStep (across), largestStep (steady) * 1.05f);
    EXPECT_EQ (buffer.getMagnitude (0, 0, buffer.getNumSamples()), 0.0f) << "the old tone is gone";
    EXPECT_TRUE (isBypassed ("keys"));
}

TEST (ProcessorAudioChannels, AMonoPluginIsHeardOnBothSides)
{
    KestrovaAudioProcessor processor (createTestServices());
    processor.getPluginHost().getKnownPlugins().addType (TestPluginFormat::describe ("Mono", 1));
    const auto bank = replaceBank (processor, {makeTestPreset ("mono", "Mono")});
    prepareAndMakePlugins (processor, 44100.0, 64);
    auto* mono = getTestPlugin (processor, bank.getChild (0));
    ASSERT_NE (mono, nullptr);
    ASSERT_EQ (mono->getTotalNumOutputChannels(), 1);
    mono->toneHz = 440.0;

    juce::AudioBuffer<float> buffer (2, 64);
    for (int block = 0; block < 3; ++block)
    {
        juce::MidiBuffer midi;
        buffer.clear();
        processor.processBlock (buffer, midi);
    }
    EXPECT_GT (buffer.getMagnitude (0, 0, 64), 0.1f);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ (buffer.getSample (1, i), buffer.getSample (0, i)) << i;
}

TEST_F (ProcessorAudio, APresetWithoutPluginBypassesEveryPlugin)
{
    render();
    bank.setProperty (IDs::selected_id, "empty", nullptr);
    renderThroughFade();
    runHandOver (processor);
    EXPECT_TRUE (isBypassed ("keys"));
    EXPECT_TRUE (isBypassed ("pads"));
}

TEST_F (ProcessorAudio, PreparingAgainAddsNoNodes)
{
    const auto nodes = processor.getPluginHost().getGraph().getNumNodes();
    EXPECT_EQ (nodes, 5); // three I/O nodes and two plug-ins
    prepareAndMakePlugins (processor, 48000.0, 128);
    EXPECT_EQ (processor.getPluginHost().getGraph().getNumNodes(), nodes);
}

// The device starts again with other settings, stopped first or not, and started from the message
// thread or another: every plug-in, the one that plays after a switch and one added since included,
// plays only prepared, and prepared for the settings of the moment.
TEST_F (ProcessorAudio, EveryPluginPlaysPreparedForTheDevicesCurrentSettings)
{
    struct DeviceStart
    {
        bool stoppedFirst;
        bool fromAnotherThread;
        double sampleRate;
        int blockSize;
    };
    const auto presets = {"keys", "pads"};
    for (const auto& start : {DeviceStart{false, false, 48000.0, 128}, DeviceStart{true, false, 96000.0, 32},
                              DeviceStart{false, true, 88200.0, 256}, DeviceStart{true, false, 44100.0, 64}})
    {
        SCOPED_TRACE (start.sampleRate);
        if (start.stoppedFirst)
        {
            processor.releaseResources();
            for (const auto* id : presets)
                EXPECT_EQ (plugin (id).preparedRate, 0.0) << id << " left prepared";
        }
        if (start.fromAnotherThread)
            std::thread ([&] { processor.prepareToPlay (start.sampleRate, start.blockSize); }).join();
        else
            processor.prepareToPlay (start.sampleRate, start.blockSize);
        messageLoop::deliverPosted();

        for (const auto* id : presets)
        {
            bank.setProperty (IDs::selected_id, id, nullptr);
            render (noteOn());
            renderThroughFade();
            runHandOver (processor);
            EXPECT_EQ (plugin (id).playedRate, start.sampleRate) << id;
            EXPECT_EQ (plugin (id).preparedBlockSize, start.blockSize) << id;
        }
    }

    auto other = bank.getChildWithProperty (IDs::id, "empty");
    processor.addPluginAndPatch (TestPluginFormat::describe ("Pads"), other);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return processor.getNodeForPreset (other) != nullptr; }));
    bank.setProperty (IDs::selected_id, "empty", nullptr);
    render (noteOn());
    EXPECT_EQ (plugin ("empty").playedRate, 44100.0);

    for (const auto* id : {"keys", "pads", "empty"})
        EXPECT_EQ (plugin (id).unpreparedBlocks, 0) << id;
}

TEST_F (ProcessorAudio, TwoPresetsNamingOnePluginGetTwoNodes)
{
    bank.appendChild (makeTestPreset ("keys2", "Keys"), nullptr);
    ASSERT_TRUE (
        pumpMessagesUntil ([&] { return processor.getNodeForPreset (bank.getChild (3)) != nullptr; }));
    EXPECT_NE (processor.getNodeForPreset (bank.getChild (3)),
               processor.getNodeForPreset (bank.getChild (0)));
    EXPECT_EQ (processor.getPluginHost().getGraph().getNumNodes(), 6);

    // The new preset became current; once the old one has faded out, it plays alone.
    renderThroughFade();
    runHandOver (processor);
    EXPECT_FALSE (processor.getNodeForPreset (bank.getChild (3))->isBypassed());
    EXPECT_TRUE (isBypassed ("keys"));
}

TEST_F (ProcessorAudio, ANormalBlockOutputsOnlyTheThruMessagesInArrivalOrder)
{
    render();
    constexpr int perThread = 200;
    std::vector<std::thread> inputs;
    for (int channel = 1; channel <= 2; ++channel)
        inputs.emplace_back (
            [this, channel]
            {
                for (int i = 0; i < perThread; ++i)
                    processor.handleIncomingMidiMessage (
                        nullptr, juce::MidiMessage::controllerEvent (channel, 1, i % 128));
            });

    std::vector<juce::MidiMessage> forwarded;
    std::vector<int> positions;
    while (forwarded.size() < 2 * perThread)
    {
        const auto output = render (noteOn());
        auto messages = messagesOf (output, &positions);
        forwarded.insert (forwarded.end(), messages.begin(), messages.end());
        if (forwarded.size() < 2 * perThread)
            std::this_thread::yield();
    }
    for (auto& input : inputs)
        input.join();

    EXPECT_EQ (forwarded.size(), 2u * perThread);
    for (const auto position : positions)
        EXPECT_EQ (position, -1);

    // Each thread's messages keep their order; nothing of the plug-ins reaches the output.
    int expected[3] = {0, 0, 0};
    for (const auto& message : forwarded)
    {
        ASSERT_TRUE (message.isController());
        EXPECT_EQ (message.getControllerValue(), expected[message.getChannel()]++ % 128);
    }
}

TEST (MidiThruQueue, IsBoundedAndDropsWhatItCannotHold)
{
    MidiThruQueue queue;
    for (int i = 0; i < MidiThruQueue::capacity + 10; ++i)
        queue.push (juce::MidiMessage::noteOn (1, i % 128, 1.0f));
    EXPECT_EQ (queue.getNumQueued(), MidiThruQueue::capacity - 1);
    EXPECT_EQ (queue.getNumDropped(), 11);

    // One block forwards a bounded share; the rest waits for the next blocks.
    for (int drained = 0; drained < MidiThruQueue::capacity - 1;)
    {
        juce::MidiBuffer block;
        queue.drainInto (block, -1);
        ASSERT_GT (block.getNumEvents(), 0);
        EXPECT_LE (block.getNumEvents(), MidiThruQueue::maximumPerBlock);
        drained += block.getNumEvents();
    }
    EXPECT_EQ (queue.getNumQueued(), 0);

    std::vector<std::uint8_t> longSysEx (MidiThruQueue::maximumMessageSize, 0x01);
    EXPECT_FALSE (
        queue.push (juce::MidiMessage::createSysExMessage (longSysEx.data(), (int) longSysEx.size())));

    const std::uint8_t shortSysEx[] = {0x7d, 0x01, 0x02};
    EXPECT_TRUE (queue.push (juce::MidiMessage::createSysExMessage (shortSysEx, 3)));
    juce::MidiBuffer sysex;
    queue.drainInto (sysex, -1);
    ASSERT_EQ (sysex.getNumEvents(), 1);
    EXPECT_EQ ((*sysex.begin()).getMessage().getSysExDataSize(), 3);
}

namespace
{
juce::ValueTree makeMapping (const juce::String& id)
{
    return juce::ValueTree (IDs::MAPPING, {{IDs::id, id}});
}
} // namespace

TEST_F (ProcessorAudio, AMappingWaitingToLearnTakesTheNextParameterMoved)
{
    auto preset = bank.getChildWithProperty (IDs::id, "keys");
    auto learning = makeMapping ("learning");
    learning.setProperty (IDs::speed_mapping, true, nullptr);
    auto other = makeMapping ("other");
    preset.appendChild (learning, nullptr);
    preset.appendChild (other, nullptr);

    plugin ("keys").parameter (1).setValueNotifyingHost (0.8f);
    runHandOver (processor);

    EXPECT_EQ ((int) learning[IDs::parameter_id], 1);
    EXPECT_EQ (learning[IDs::parameter_name].toString(), "Tone");
    EXPECT_FALSE ((bool) learning[IDs::speed_mapping]);
    EXPECT_FALSE (other.hasProperty (IDs::parameter_id));
}

TEST_F (ProcessorAudio, MappingsFollowTheirParameterByNameWhenAPluginChanges)
{
    auto preset = bank.getChildWithProperty (IDs::id, "keys");
    auto follows = makeMapping ("follows");
    follows.setProperty (IDs::parameter_id, 1, nullptr).setProperty (IDs::parameter_name, "Tone", nullptr);
    auto loses = makeMapping ("loses");
    loses.setProperty (IDs::parameter_id, 0, nullptr).setProperty (IDs::parameter_name, "Level", nullptr);
    preset.appendChild (follows, nullptr);
    preset.appendChild (loses, nullptr);

    auto& keys = plugin ("keys");
    keys.parameter (0).name = "Tone";
    keys.parameter (1).name = "Colour";
    keys.updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withParameterInfoChanged (true));
    runHandOver (processor);

    EXPECT_EQ ((int) follows[IDs::parameter_id], 0);
    EXPECT_EQ (follows[IDs::parameter_name].toString(), "Tone");
    EXPECT_FALSE (loses.hasProperty (IDs::parameter_id));
    EXPECT_FALSE (loses.hasProperty (IDs::parameter_name));
}

TEST_F (ProcessorAudio, AddingAPluginToAPresetCreatesOneNode)
{
    const auto nodes = processor.getPluginHost().getGraph().getNumNodes();
    auto preset = bank.getChildWithProperty (IDs::id, "empty");
    processor.addPluginAndPatch (TestPluginFormat::describe ("Pads"), preset);

    ASSERT_TRUE (pumpMessagesUntil ([&] { return processor.getNodeForPreset (preset) != nullptr; }));
    messageLoop::deliverPosted (2); // anything a second creation would have posted, and its creation
    EXPECT_EQ (processor.getPluginHost().getGraph().getNumNodes(), nodes + 1);

    const auto plugin = preset.getChildWithName (IDs::PLUGIN);
    EXPECT_EQ (preset.indexOf (plugin), 0);
    EXPECT_EQ (plugin[IDs::name].toString(), "Pads");
    EXPECT_EQ (plugin[IDs::id].toString(), TestPluginFormat::describe ("Pads").createIdentifierString());
}

TEST_F (ProcessorAudio, APresetRemovedWhileItsPluginIsMadeGetsNoNode)
{
    const auto nodes = processor.getPluginHost().getGraph().getNumNodes();
    auto preset = makeTestPreset ("late", "Keys");
    bank.appendChild (preset, &processor.getModel().getUndoManager());
    processor.getModel().getUndoManager().beginNewTransaction();
    bank.removeChild (preset, &processor.getModel().getUndoManager());

    messageLoop::deliverPosted (2); // the creation is posted, and completes on the message loop
    EXPECT_EQ (processor.getPluginHost().getGraph().getNumNodes(), nodes);
    EXPECT_FALSE (preset.getChildWithName (IDs::PLUGIN).hasProperty (IDs::node_id));

    // Brought back, it gets its plug-in after all.
    processor.getModel().getUndoManager().undo();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return processor.getNodeForPreset (preset) != nullptr; }));
    EXPECT_EQ (processor.getPluginHost().getGraph().getNumNodes(), nodes + 1);
}

TEST (ProcessorWithoutBuiltInFormat, PreparesTheDefaultBankWithoutCreatingAnything)
{
    // The built-in instruments' format is not registered here: their presets wait, nothing fails.
    KestrovaAudioProcessor processor (createTestServices());
    prepareAndMakePlugins (processor, 44100.0, 64);
    EXPECT_EQ (processor.getPluginHost().getGraph().getNumNodes(), 3);
    EXPECT_EQ (juce::TopLevelWindow::getNumTopLevelWindows(), 0);

    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    EXPECT_TRUE (midi.isEmpty()) << "the graph has no MIDI output, so the silencing stays inside it";
}

TEST_F (ProcessorAudio, APluginAddedToAnotherPresetLeavesTheCurrentOneSounding)
{
    render();
    runHandOver (processor);
    render (noteOn());
    plugin ("keys").received.clear();

    auto other = bank.getChildWithProperty (IDs::id, "empty");
    processor.addPluginAndPatch (TestPluginFormat::describe ("Pads"), other);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return processor.getNodeForPreset (other) != nullptr; }));
    render (noteOn());
    runHandOver (processor);

    const auto& received = plugin ("keys").received;
    ASSERT_EQ (received.size(), 1u) << "no notes turned off";
    EXPECT_TRUE (received[0].message.isNoteOn());
    EXPECT_FALSE (isBypassed ("keys"));
    EXPECT_TRUE (processor.getNodeForPreset (other)->isBypassed());
}

TEST (ProcessorPreparing, LeavesMakingThePluginsToTheMessageThread)
{
    // The host may hold its audio callback's lock while preparing: nothing slow happens inside.
    KestrovaAudioProcessor processor (createTestServices());
    processor.getPluginHost().getKnownPlugins().addType (TestPluginFormat::describe ("Keys"));
    replaceBank (processor, {makeTestPreset ("keys", "Keys")});

    processor.prepareToPlay (44100.0, 64);
    EXPECT_EQ (processor.getPluginHost().getGraph().getNumNodes(), 0);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return processor.getPluginHost().getGraph().getNumNodes() == 4; }));
}

TEST (ProcessorNodeIds, ANodeIdFromOutsideNeverSelectsANode)
{
    // A controller's preset carries node_id="3", which names the graph's MIDI input node here.
    auto services = createTestServices();
    KestrovaAudioProcessor processor (std::move (services));
    processor.getPluginHost().getKnownPlugins().addType (TestPluginFormat::describe ("Keys"));
    const auto xml =
        juce::parseXML (juce::File (test_paths::fixtures).getChildFile ("records/bank_preset.xml"));
    ASSERT_NE (xml, nullptr);
    auto foreign = juce::ValueTree::fromXml (*xml);
    auto plugin = foreign.getChildWithName (IDs::PLUGIN);
    ASSERT_EQ ((int) plugin[IDs::node_id], 3);
    plugin.setProperty (IDs::id, TestPluginFormat::describe ("Keys").createIdentifierString(), nullptr);
    plugin.setProperty (IDs::state, juce::MemoryBlock ("saved", 5).toBase64Encoding(), nullptr);

    auto bank = replaceBank (processor, {makeTestPreset ("keys", "Keys"), foreign});
    prepareAndMakePlugins (processor, 44100.0, 64);
    ASSERT_EQ ((int) processor.getPluginHost().getMidiInputNode()->nodeID.uid, 3);

    // Its own plug-in is made and given its saved state.
    auto* made = getTestPlugin (processor, foreign);
    ASSERT_NE (made, nullptr);
    EXPECT_EQ (made->stateText, "saved");
    EXPECT_NE (processor.getNodeForPreset (foreign), processor.getPluginHost().getMidiInputNode());

    // A node id written into the tree later selects nothing either.
    plugin.setProperty (IDs::node_id, (int) processor.getPluginHost().getMidiInputNode()->nodeID.uid,
                        nullptr);
    EXPECT_EQ (getTestPlugin (processor, foreign), made);

    // Deleting the preset takes its own plug-in away and leaves the MIDI input alone.
    const auto nodes = processor.getPluginHost().getGraph().getNumNodes();
    bank.removeChild (foreign, nullptr);
    EXPECT_EQ (processor.getPluginHost().getGraph().getNumNodes(), nodes - 1);
    EXPECT_NE (processor.getPluginHost().getGraph().getNodeForId (
                   processor.getPluginHost().getMidiInputNode()->nodeID),
               nullptr);
}

TEST (ProcessorTeardown, PluginsGoBeforeTheFormatThatMadeThem)
{
    std::vector<bool> formatStood;
    {
        KestrovaAudioProcessor processor (createTestServices());
        processor.getPluginHost().getKnownPlugins().addType (TestPluginFormat::describe ("Keys"));
        auto bank = replaceBank (processor, {makeTestPreset ("a", "Keys"), makeTestPreset ("b", "Keys")});
        prepareAndMakePlugins (processor, 44100.0, 64);
        for (const auto& preset : bank)
        {
            auto* plugin = getTestPlugin (processor, preset);
            ASSERT_NE (plugin, nullptr);
            plugin->onDestroyed = [&formatStood] (bool stands) { formatStood.push_back (stands); };
        }
    }
    EXPECT_EQ (formatStood, std::vector<bool> ({true, true}));
}

TEST (BlockMidiStorage, AHostBufferBorrowsThePreparedStorageOnceAndKeepsItsEvents)
{
    BlockMidiStorage storage;
    struct Case
    {
        const char* what;
        std::vector<juce::MidiMessage> events;
    };
    for (const auto& c : {Case{"a buffer that never held MIDI", {}},
                          Case{"a buffer holding MIDI", {juce::MidiMessage::noteOn (1, 60, 1.0f)}}})
    {
        storage.prepare (MidiThruQueue::bytesPerBlock);
        juce::MidiBuffer host;
        for (const auto& message : c.events)
            host.addEvent (message, 7);
        const auto* before = host.data.begin();

        storage.lendTo (host);
        const auto* lent = host.data.begin();
        EXPECT_NE (lent, before) << c.what;
        EXPECT_NE (lent, nullptr) << c.what;
        EXPECT_EQ (host.getNumEvents(), (int) c.events.size()) << c.what;
        if (!c.events.empty())
        {
            EXPECT_TRUE ((*host.begin()).getMessage().isNoteOn()) << c.what;
        }

        // Room for a block's worth of MIDI without growing.
        host.clear();
        for (int i = 0; i < MidiThruQueue::maximumPerBlock; ++i)
            host.addEvent (juce::MidiMessage::controllerEvent (1, 1, i), 0);
        EXPECT_EQ (host.data.begin(), lent) << c.what;

        storage.lendTo (host);
        EXPECT_EQ (host.data.begin(), lent) << c.what << ": lent once";
    }
}
