#include "ProcessorTestSupport.h"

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
            processor.knownPluginList.addType (TestPluginFormat::describe (name));
        bank = replaceBank (processor, {makeTestPreset ("keys", "Keys"), makeTestPreset ("pads", "Pads"),
                                        makeTestPreset ("empty", {})});
        processor.prepareToPlay (44100.0, 64);
    }

    juce::MidiBuffer render (juce::MidiBuffer midi = {})
    {
        buffer.clear();
        processor.processBlock (buffer, midi);
        return midi;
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

TEST_F (ProcessorAudio, APresetSwitchSilencesTheOldPluginAndPatchesTheNewOne)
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

    const auto& received = plugin ("keys").received;
    ASSERT_EQ (received.size(), 16u);
    for (int channel = 1; channel <= 16; ++channel)
    {
        const auto& event = received[(std::size_t) channel - 1];
        EXPECT_TRUE (event.message.isAllNotesOff()) << channel;
        EXPECT_EQ (event.message.getChannel(), channel);
        EXPECT_EQ (event.samplePosition, 0);
    }
    EXPECT_TRUE (plugin ("pads").received.empty());
    EXPECT_TRUE (output.isEmpty()) << "no thru in the patching block";
    EXPECT_TRUE (isBypassed ("keys"));
    EXPECT_FALSE (isBypassed ("pads"));

    // The next block plays the new preset and forwards what waited.
    const auto next = render (noteOn());
    ASSERT_EQ (plugin ("pads").received.size(), 1u);
    EXPECT_TRUE (plugin ("pads").received[0].message.isNoteOn());
    const auto forwarded = messagesOf (next);
    ASSERT_EQ (forwarded.size(), 1u);
    EXPECT_TRUE (forwarded[0].isController());
}

TEST_F (ProcessorAudio, APresetWithoutPluginBypassesEveryPlugin)
{
    render();
    bank.setProperty (IDs::selected_id, "empty", nullptr);
    render();
    EXPECT_TRUE (isBypassed ("keys"));
    EXPECT_TRUE (isBypassed ("pads"));
}

TEST_F (ProcessorAudio, PreparingAgainAddsNoNodes)
{
    const auto nodes = processor.graph.getNumNodes();
    EXPECT_EQ (nodes, 5); // three I/O nodes and two plug-ins
    processor.prepareToPlay (48000.0, 128);
    EXPECT_EQ (processor.graph.getNumNodes(), nodes);
}

TEST_F (ProcessorAudio, TwoPresetsNamingOnePluginGetTwoNodes)
{
    bank.appendChild (makeTestPreset ("keys2", "Keys"), nullptr);
    ASSERT_TRUE (
        pumpMessagesUntil ([&] { return processor.getNodeForPreset (bank.getChild (3)) != nullptr; }));
    EXPECT_NE (processor.getNodeForPreset (bank.getChild (3)),
               processor.getNodeForPreset (bank.getChild (0)));
    EXPECT_EQ (processor.graph.getNumNodes(), 6);

    // The new preset became current; the next block patches it in alone.
    render();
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

    std::vector<std::uint8_t> longSysEx (MidiThruQueue::maximumMessageSize, 0x01);
    EXPECT_FALSE (
        queue.push (juce::MidiMessage::createSysExMessage (longSysEx.data(), (int) longSysEx.size())));

    juce::MidiBuffer midi;
    queue.drainInto (midi, -1);
    EXPECT_EQ (midi.getNumEvents(), MidiThruQueue::capacity - 1);
    EXPECT_EQ (queue.getNumQueued(), 0);

    const std::uint8_t shortSysEx[] = {0x7d, 0x01, 0x02};
    EXPECT_TRUE (queue.push (juce::MidiMessage::createSysExMessage (shortSysEx, 3)));
    juce::MidiBuffer sysex;
    queue.drainInto (sysex, -1);
    ASSERT_EQ (sysex.getNumEvents(), 1);
    EXPECT_EQ ((*sysex.begin()).getMessage().getSysExDataSize(), 3);
}
