#include "processor/MidiRouting.h"
#include "core/IdentifiersModel.h"
#include "platform/ble/Executor.h"
#include "processor/MidiThruQueue.h"
#include "processor/ProcessorModel.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// What the routing registers with a device manager; there is none here.
struct NoDeviceCallbacks : juce::MidiInputCallback, juce::ChangeListener
{
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override {}
    void changeListenerCallback (juce::ChangeBroadcaster*) override {}
};

struct MidiRoutingFixture : ::testing::Test
{
    std::shared_ptr<ble::ManualClock> clock = std::make_shared<ble::ManualClock>();
    std::shared_ptr<ble::ManualExecutor> executor = std::make_shared<ble::ManualExecutor> (*clock);
    ProcessorModel model;
    MidiThruQueue thru;
    NoDeviceCallbacks callbacks;
    std::unique_ptr<MidiRouting> routing =
        std::make_unique<MidiRouting> (model, thru, executor, nullptr, callbacks, callbacks);
    juce::ValueTree mapping{IDs::MAPPING, {{IDs::id, "learning"}, {IDs::midi_learn, true}}};

    void SetUp() override
    {
        const juce::ValueTree preset (IDs::PRESET, {{IDs::id, "current"}}, {mapping});
        model.getState().appendChild (
            juce::ValueTree (IDs::PRESET_BANK, {{IDs::selected_id, "current"}}, {preset}), nullptr);
    }

    // Routes one message and tells whether it went thru and whether the mapping learnt it.
    std::pair<bool, bool> route (const juce::String& source, const juce::MidiMessage& message)
    {
        mapping.setProperty (IDs::midi_learn, true, nullptr).removeProperty (IDs::aux_midi, nullptr);
        const auto queuedBefore = thru.getNumQueued();
        routing->routeIncomingMidi (source, message);
        executor->runPending();
        return {thru.getNumQueued() > queuedBefore, mapping.hasProperty (IDs::aux_midi)};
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
        routing->setDefaultMidiOutputIdentifier (c.defaultOutput);
        const auto [wentThru, learnt] = route (c.source, c.message);
        EXPECT_EQ (wentThru, c.thru);
        EXPECT_EQ (learnt, c.learnt);
    }
    EXPECT_EQ (mapping[IDs::aux_midi].toString(), "b0 07 64");
}

TEST_F (MidiRoutingFixture, LearningThatArrivesAfterTheRoutingIsGoneIsDropped)
{
    routing->setDefaultMidiOutputIdentifier ("out");
    routing->routeIncomingMidi ("out", juce::MidiMessage::controllerEvent (1, 7, 100));
    routing.reset();

    executor->runPending();
    EXPECT_FALSE (mapping.hasProperty (IDs::aux_midi));
}
