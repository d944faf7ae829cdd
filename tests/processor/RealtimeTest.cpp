#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/MessageLoopWaits.h"
#include "tests/support/RealtimeCounters.h"

#include "core/IdentifiersBluetooth.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace
{
constexpr int blockSize = 256;

juce::PluginDescription findProbePlugin()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, KESTROVA_PROBE_PLUGIN_BUNDLE);
    return found.isEmpty() ? juce::PluginDescription() : *found[0];
}

ProcessorServices vst3Services()
{
    ProcessorServices services;
    services.addDefaultPluginFormats = true;
    return services;
}

// The processor hosting the test VST3 instrument in two presets, played on a thread of its own as a
// device would play it, with the host's MIDI buffer kept from block to block as the player keeps it.
struct RealtimeAudio : ::testing::Test
{
    KestrovaAudioProcessor processor{vst3Services()};
    juce::PluginDescription probe = findProbePlugin();
    juce::ValueTree bank;
    juce::AudioBuffer<float> buffer{2, blockSize};
    juce::MidiBuffer midi;

    void SetUp() override
    {
        ASSERT_EQ (probe.name, "ProbeTone") << KESTROVA_PROBE_PLUGIN_BUNDLE;
        processor.knownPluginList.addType (probe);
        bank = replaceBank (processor, {probePreset ("a"), probePreset ("b"), makeTestPreset ("empty", {})});
        bank.setProperty (IDs::selected_id, "a", nullptr);
        processor.prepareToPlay (44100.0, blockSize);
        ASSERT_TRUE (pumpMessagesUntil ([this] { return node ("a") != nullptr && node ("b") != nullptr; }));
    }

    juce::ValueTree probePreset (const juce::String& id) const
    {
        juce::ValueTree plugin (IDs::PLUGIN, {{IDs::id, probe.createIdentifierString()},
                                              {IDs::name, probe.name},
                                              {IDs::version, probe.version}});
        auto preset = makeTestPreset (id, {});
        preset.appendChild (plugin, nullptr);
        return preset;
    }

    juce::AudioProcessorGraph::Node::Ptr node (const char* presetId) const
    {
        return processor.getNodeForPreset (bank.getChildWithProperty (IDs::id, presetId));
    }

    RealtimeCounts render (const std::vector<juce::MidiMessage>& input = {})
    {
        midi.clear();
        for (const auto& message : input)
            midi.addEvent (message, 0);

        RealtimeCounts counts;
        std::thread audio (
            [this, &counts]
            {
                buffer.clear();
                const RealtimeCountingScope scope;
                processor.processBlock (buffer, midi);
                counts = scope.counts();
            });
        audio.join();
        return counts;
    }

    // Lets the message thread finish what a change left for it, and what that posted in turn.
    static void settle() { messageLoop::deliverPosted (3); }
};
} // namespace

// The framework takes locks of its own in every block: the graph locks each plug-in around its block,
// and its VST3 host turns controller messages into parameter changes. Its graph also copies a block's
// MIDI for each plug-in into a new buffer, and sizes a buffer in the first block after it is rebuilt.
// So a block is held to a plain block that hands the plug-ins the same MIDI after the same kind of
// graph change, played once the message thread has finished; a plain block without either allocates
// nothing.
TEST_F (RealtimeAudio, BlocksNeitherAllocateNorLockBeyondAPlainBlock)
{
    for (int i = 0; i < 3; ++i)
    {
        render ({juce::MidiMessage::noteOn (1, 60, 1.0f)});
        settle();
    }
    ASSERT_GT (buffer.getMagnitude (0, 0, blockSize), 0.1f);

    std::vector<juce::MidiMessage> allNotesOff;
    for (int channel = 1; channel <= 16; ++channel)
        allNotesOff.push_back (juce::MidiMessage::allNotesOff (channel));

    struct Event
    {
        const char* name;
        std::function<void()> happen;
        // The MIDI the plug-ins receive in the block after it, and whether it rebuilds the graph.
        std::vector<juce::MidiMessage> received;
        bool rebuildsGraph;
    };
    const Event events[] = {
        {"a preset switch", [this] { bank.setProperty (IDs::selected_id, "b", nullptr); }, allNotesOff,
         false},
        {"a plug-in added to another preset",
         [this]
         {
             processor.addPluginAndPatch (probe, bank.getChildWithProperty (IDs::id, "empty"));
             ASSERT_TRUE (pumpMessagesUntil ([this] { return node ("empty") != nullptr; }));
         },
         {},
         true},
        {"a burst of thru MIDI",
         [this]
         {
             for (int i = 0; i < 3000; ++i)
                 processor.handleIncomingMidiMessage (nullptr,
                                                      juce::MidiMessage::controllerEvent (1, 1, i % 128));
         },
         {},
         false},
    };

    for (const auto& event : events)
    {
        event.happen();
        const auto during = render();
        const auto level = buffer.getMagnitude (0, 0, blockSize);
        settle();
        if (event.rebuildsGraph) // a connection made and taken away again
        {
            const juce::AudioProcessorGraph::Connection direct{{processor.audioInputNode->nodeID, 0},
                                                               {processor.audioOutputNode->nodeID, 0}};
            processor.graph.addConnection (direct);
            settle();
            processor.graph.removeConnection (direct);
            settle();
        }
        const auto plain = render (event.received);

        EXPECT_LE (during.allocations, plain.allocations) << event.name;
        EXPECT_LE (during.locks, plain.locks) << event.name;
        if (event.received.empty())
        {
            EXPECT_GT (level, 0.1f) << event.name << " cut the sound";
            if (!event.rebuildsGraph)
                EXPECT_EQ (plain.allocations, 0) << event.name;
        }

        render ({juce::MidiMessage::noteOn (1, 60, 1.0f)}); // a note sounds when the next change comes
        settle();
    }
}
