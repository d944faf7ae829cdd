#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/MessageLoopWaits.h"
#include "tests/support/MidiBlocks.h"
#include "tests/support/RealtimeCounters.h"

#include "core/IdentifiersBluetooth.h"
#include "tests/support/TestPaths.h"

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
    format.findAllTypesForFile (found, test_paths::probePluginBundle);
    return found.isEmpty() ? juce::PluginDescription() : *found[0];
}

ProcessorServices vst3Services()
{
    ProcessorServices services;
    services.addDefaultPluginFormats = true;
    return services;
}

ProcessorServices builtInServices()
{
    auto services = createTestServices();
    services.addPluginFormats = createDefaultProcessorServices().addPluginFormats;
    return services;
}

// Each block followed by two without MIDI, in which what it started or stopped rings on.
std::vector<juce::MidiBuffer> ringingOut (std::initializer_list<juce::MidiBuffer> blocks)
{
    std::vector<juce::MidiBuffer> played;
    for (const auto& block : blocks)
        played.insert (played.end(), {block, {}, {}});
    return played;
}

// A processor played on a thread of its own, as a device plays it, with the host's MIDI buffer kept
// from block to block as the player keeps it.
struct PlayedProcessor
{
    explicit PlayedProcessor (ProcessorServices services)
        : processor (std::move (services))
    {
    }

    // Plays one block with the given MIDI; what the audio thread did in it.
    RealtimeCounts render (const juce::MidiBuffer& input = {})
    {
        midi.clear();
        midi.addEvents (input, 0, -1, 0);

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

    // Plays the blocks and sums what the audio thread did.
    RealtimeCounts renderAll (const std::vector<juce::MidiBuffer>& blocks)
    {
        RealtimeCounts sum;
        for (const auto& block : blocks)
        {
            const auto counts = render (block);
            sum.allocations += counts.allocations;
            sum.frees += counts.frees;
            sum.locks += counts.locks;
        }
        return sum;
    }

    // Lets the message thread finish what a change left for it, and what that posted in turn.
    void settle()
    {
        messageLoop::deliverPosted (3);
        runHandOver (processor);
    }

    KestrovaAudioProcessor processor;
    juce::AudioBuffer<float> buffer{2, blockSize};
    juce::MidiBuffer midi;
};

// The processor hosting the test VST3 instrument in two presets.
struct RealtimeVst3 : ::testing::Test
{
    PlayedProcessor played{vst3Services()};
    KestrovaAudioProcessor& processor = played.processor;
    juce::PluginDescription probe = findProbePlugin();
    juce::ValueTree bank;

    void SetUp() override
    {
        ASSERT_EQ (probe.name, "ProbeTone") << test_paths::probePluginBundle;
        processor.getPluginHost().getKnownPlugins().addType (probe);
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
};

// The processor with the built-in instruments on the shipped bank, or on a bank of 64 presets made
// of the shipped bank's instrument presets.
struct RealtimeInstruments : ::testing::Test
{
    PlayedProcessor played{builtInServices()};
    KestrovaAudioProcessor& processor = played.processor;

    void SetUp() override
    {
        processor.prepareToPlay (48000.0, blockSize);
        ASSERT_TRUE (pumpMessagesUntil ([this] { return countInstrumentNodes() == 13; }));
    }

    juce::ValueTree bank() const
    {
        return processor.getModel().getState().getChildWithName (IDs::PRESET_BANK);
    }

    int countInstrumentNodes() const
    {
        int count = 0;
        for (const auto& preset : bank())
            count += processor.getNodeForPreset (preset) != nullptr ? 1 : 0;
        return count;
    }

    void loadBankOf64()
    {
        const auto shipped = bank().createCopy();
        juce::ValueTree large (IDs::PRESET_BANK, {{IDs::name, "Large"}, {IDs::id, "large"}});
        for (int i = 0; large.getNumChildren() < 64; ++i)
        {
            auto preset = shipped.getChild (i % shipped.getNumChildren()).createCopy();
            if (!preset.getChildWithName (IDs::PLUGIN).isValid())
                continue;
            preset.setProperty (IDs::id, "large" + juce::String (i), nullptr);
            large.appendChild (preset, nullptr);
        }
        processor.getModel().getState().removeChild (bank(), nullptr);
        processor.getModel().getState().appendChild (large, nullptr);
        ASSERT_TRUE (pumpMessagesUntil ([this] { return countInstrumentNodes() == 64; }));
    }

    void select (const juce::String& presetName)
    {
        auto current = bank();
        auto preset = current.getChildWithProperty (IDs::custom_preset_name, presetName);
        ASSERT_TRUE (preset.isValid()) << presetName;
        current.setProperty (IDs::selected_id, preset[IDs::id], nullptr);
        played.render(); // the block that turns the old preset's notes off
        played.settle();
    }
};

struct Playing
{
    const char* name;
    std::vector<juce::MidiBuffer> blocks;
};

std::vector<Playing> whatAUserPlays()
{
    const auto pedal = [] (bool down) { return juce::MidiMessage::controllerEvent (1, 64, down ? 127 : 0); };
    return {
        {"notes struck and released", ringingOut ({chordOf (4, true), chordOf (4, false)})},
        {"a chord that steals busy voices", ringingOut ({chordOf (12, true), chordOf (12, false)})},
        {"sustained notes released", ringingOut ({events ({pedal (true)}), chordOf (6, true),
                                                  chordOf (6, false), events ({pedal (false)})})},
        {"a controller and a pitch bend", ringingOut ({events ({juce::MidiMessage::controllerEvent (1, 1, 64),
                                                                juce::MidiMessage::pitchWheel (1, 9000)})})},
    };
}
} // namespace

TEST_F (RealtimeInstruments, PlayingTheBuiltInInstrumentsNeitherAllocatesFreesNorLocks)
{
    const auto expectNothingOnTheAudioThread = [this] (const juce::String& where)
    {
        for (const auto& playing : whatAUserPlays())
        {
            SCOPED_TRACE (where + ": " + playing.name);
            const auto counts = played.renderAll (playing.blocks);
            EXPECT_EQ (counts.allocations, 0);
            EXPECT_EQ (counts.frees, 0);
            EXPECT_EQ (counts.locks, 0);
        }
    };

    for (const auto* preset : {"Filter Sweep Pad", "Drum Kit"})
    {
        select (preset);
        expectNothingOnTheAudioThread (juce::String ("the shipped bank's ") + preset);
    }

    loadBankOf64();
    select ("Filter Sweep Pad");
    expectNothingOnTheAudioThread ("a bank of 64 presets");
}

TEST_F (RealtimeInstruments, APresetSwitchWhileNotesSoundNeitherAllocatesFreesNorLocks)
{
    select ("Filter Sweep Pad");
    played.renderAll (ringingOut ({chordOf (8, true)}));

    auto current = bank();
    current.setProperty (IDs::selected_id,
                         current.getChildWithProperty (IDs::custom_preset_name, "Drum Kit")[IDs::id],
                         nullptr);
    const auto silencing = played.render (chordOf (4, true));
    EXPECT_EQ (silencing.allocations, 0);
    EXPECT_EQ (silencing.frees, 0);
    EXPECT_EQ (silencing.locks, 0);

    // The old preset rings out alone after the switch, and goes silent once bypassed.
    played.settle();
    const auto after = played.renderAll (ringingOut ({chordOf (4, false)}));
    EXPECT_EQ (after.allocations, 0);
    EXPECT_EQ (after.frees, 0);
    EXPECT_EQ (after.locks, 0);
}

// The framework's graph, had it played the block, would have locked each node around its block,
// copied the block's MIDI for each plug-in into a new buffer and resized a buffer after each change
// of the graph. The framework's VST3 host takes locks of its own in every block (its event lists are
// arrays with a lock, and a controller message becomes a parameter change that tells its listeners):
// the processor is held to adding none to what the plug-in takes when played by itself.
TEST_F (RealtimeVst3, BlocksAllocateAndFreeNothingAndLockNoMoreThanThePluginItselfAfterAnyChange)
{
    juce::String error;
    auto bare =
        processor.getPluginHost().getFormats().createPluginInstance (probe, 44100.0, blockSize, error);
    ASSERT_NE (bare, nullptr) << error;
    bare->enableAllBuses();
    bare->prepareToPlay (44100.0, blockSize);
    // The locks the plug-in takes for these blocks, played straight.
    const auto playBare = [&bare] (const std::vector<juce::MidiBuffer>& blocks)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        int locks = 0;
        for (auto midi : blocks)
        {
            const RealtimeCountingScope scope;
            bare->processBlock (buffer, midi);
            locks += scope.counts().locks;
        }
        return locks;
    };
    playBare ({juce::MidiBuffer()});

    for (int i = 0; i < 3; ++i)
    {
        played.render (chordOf (1, true));
        played.settle();
    }
    ASSERT_GT (played.buffer.getMagnitude (0, 0, blockSize), 0.1f);

    juce::MidiBuffer silencing;
    SoundingPlugins::addSilencing (silencing, 0);

    struct Event
    {
        const char* name;
        std::function<void()> happen;
        // What each plug-in sounding in the block after it hears, and how many sound.
        juce::MidiBuffer heard;
        int sounding;
    };
    const Event events[] = {
        {"a preset switch", [this] { bank.setProperty (IDs::selected_id, "b", nullptr); }, silencing, 2},
        {"a plug-in added to another preset",
         [this]
         {
             processor.addPluginAndPatch (probe, bank.getChildWithProperty (IDs::id, "empty"));
             ASSERT_TRUE (pumpMessagesUntil ([this] { return node ("empty") != nullptr; }));
         },
         {},
         1},
        {"a burst of thru MIDI",
         [this]
         {
             for (int i = 0; i < 3000; ++i)
                 processor.handleIncomingMidiMessage (nullptr,
                                                      juce::MidiMessage::controllerEvent (1, 1, i % 128));
         },
         {},
         1},
    };
    const auto playing = ringingOut ({chordOf (3, true), chordOf (3, false), chordOf (1, true)});
    const auto bareLocksPlaying = playBare (playing);

    for (const auto& event : events)
    {
        SCOPED_TRACE (event.name);
        event.happen();
        const auto during = played.render();
        played.settle();
        const auto after = played.renderAll (playing);

        EXPECT_EQ (during.allocations, 0);
        EXPECT_EQ (after.allocations, 0);
        EXPECT_EQ (during.frees, 0);
        EXPECT_EQ (after.frees, 0);
        EXPECT_LE (during.locks, event.sounding * playBare ({event.heard}));
        EXPECT_LE (after.locks, bareLocksPlaying);
        EXPECT_GT (played.buffer.getMagnitude (0, 0, blockSize), 0.1f) << "the note sounds";
    }
}
