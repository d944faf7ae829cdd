#include "tests/processor/ProcessorTestSupport.h"

#include <gtest/gtest.h>

namespace
{
struct MidiRoutingFixture : ::testing::Test
{
    std::shared_ptr<ble::ManualClock> clock = std::make_shared<ble::ManualClock>();
    std::shared_ptr<ble::ManualExecutor> executor = std::make_shared<ble::ManualExecutor> (*clock);
    std::unique_ptr<KestrovaAudioProcessor> processor;
    juce::ValueTree mapping{IDs::MAPPING, {{IDs::id, "learning"}, {IDs::midi_learn, true}}};

    void SetUp() override
    {
        auto services = createTestServices();
        services.clock = clock;
        services.executor = executor;
        processor = std::make_unique<KestrovaAudioProcessor> (std::move (services));
        processor->getCurrentPreset().appendChild (mapping, nullptr);
        executor->runPending();
    }

    // Routes one message and tells whether it went thru and whether the mapping learnt it.
    std::pair<bool, bool> route (const juce::String& source, const juce::MidiMessage& message)
    {
        mapping.setProperty (IDs::midi_learn, true, nullptr).removeProperty (IDs::aux_midi, nullptr);
        const auto queuedBefore = processor->getMidiThruQueue().getNumQueued();
        processor->getMidiRouting().routeIncomingMidi (source, message);
        executor->runPending();
        return {processor->getMidiThruQueue().getNumQueued() > queuedBefore,
                mapping.hasProperty (IDs::aux_midi)};
    }
};
} // namespace

TEST_F (MidiRoutingFixture, MidiOfTheDefaultOutputsDeviceIsLearntAndAllOtherMidiGoesThru)
{
    const auto controller = juce::MidiMessage::controllerEvent (1, 7, 100);
    const auto note = juce::MidiMessage::noteOn (1, 60, 1.0f);
    struct Case
    {
        const char* defaultOutput;
        const char* source;
        juce::MidiMessage message;
        bool thru;
        bool learnt;
    };

    for (const auto& c : {
             Case{"", "keyboard", controller, true, false},
             Case{"", "", controller, true, false},
             Case{"out", "out", note, false, false},
             Case{"out", "out", controller, false, true},
             Case{"out", "keyboard", controller, true, false},
             Case{"out", "", controller, true, false},
             // A change of the default output moves the learning with it.
             Case{"keyboard", "out", controller, true, false},
             Case{"keyboard", "keyboard", controller, false, true},
         })
    {
        SCOPED_TRACE (juce::String (c.defaultOutput) + " / " + c.source + " / " + c.message.getDescription());
        processor->getMidiRouting().setDefaultMidiOutputIdentifier (c.defaultOutput);
        const auto [thru, learnt] = route (c.source, c.message);
        EXPECT_EQ (thru, c.thru);
        EXPECT_EQ (learnt, c.learnt);
    }
    EXPECT_EQ (mapping[IDs::aux_midi].toString(), "b0 07 64");
}
