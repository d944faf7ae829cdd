#include "tests/processor/ProcessorTestSupport.h"

#include "core/IdentifiersBluetooth.h"
#include "link/MessageIds.h"
#include "platform/virtual_midi/LoopbackMidiBackend.h"
#include "platform/virtual_midi/VirtualMidiPorts.h"
#include "processor/CommandMessages.h"
#include "sim/SimController.h"
#include "sim/SimulatedBluetooth.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace
{
constexpr ble::Address firstAddress = 0x0a'0b'0c'0d'0e'01;
constexpr ble::Address secondAddress = 0x0a'0b'0c'0d'0e'02;
constexpr ble::Address thirdAddress = 0x0a'0b'0c'0d'0e'03;

juce::String text (ble::Address address)
{
    return BleAdapter::addressToText (address);
}

// Counts the strokes that hold each key, as the desktop keyboard does: a key is down while any does.
struct CountingKeyboard : KeyboardOutput
{
    void press (const juce::KeyPress& key) override { ++holders[key.getTextDescription()]; }
    void release (const juce::KeyPress& key) override
    {
        if (auto& count = holders[key.getTextDescription()]; count > 0)
            --count;
    }
    void releaseHeldKeys() override { holders.clear(); }

    bool isDown (const juce::String& key) const
    {
        const auto found = holders.find (key);
        return found != holders.end() && found->second > 0;
    }

    std::map<juce::String, int> holders;
};

// The processor on the simulated radio, with manual time, simulated controllers and a bank whose
// first preset moves its plug-in's first parameter with the first movement key.
class ControllerRoad : public ::testing::Test, private juce::ValueTree::Listener
{
protected:
    using Connection = ControllerConnections::Connection;

    ~ControllerRoad() override
    {
        if (processor != nullptr)
        {
            processor->getBluetoothLink().getTree().removeListener (this);
            // The list is kept in the properties file that later tests read.
            processor->getPluginHost().getKnownPlugins().removeType (hosted);
            messageLoop::deliverPosted();
        }
        processor.reset();
        pump();
    }

    void start (ProcessorServices services = createTestServices(),
                juce::PluginDescription plugin = TestPluginFormat::describe ("Keys"))
    {
        services.clock = clock;
        services.executor = executor;
        services.keyboard = keyboard;
        services.createBluetoothAdapter = [this]
        { return createBluetoothAdapterHandle (radio, *executor, *clock, autoconnectAddresses); };
        processor = std::make_unique<KestrovaAudioProcessor> (std::move (services));
        holdTimers();
        processor->getBluetoothLink().getTree().addListener (this);

        hosted = plugin;
        processor->getPluginHost().getKnownPlugins().addType (plugin);
        preset = makeTestPreset ("first", {});
        preset.appendChild (juce::ValueTree (IDs::PLUGIN, {{IDs::id, plugin.createIdentifierString()},
                                                           {IDs::name, plugin.name},
                                                           {IDs::version, plugin.version}}),
                            nullptr);
        mapping =
            juce::ValueTree (IDs::MAPPING, {{IDs::type, 19}, {IDs::curve_type, 1}, {IDs::parameter_id, 0}});
        preset.appendChild (mapping, nullptr);
        bank = replaceBank (*processor, {preset, makeTestPreset ("second", {})});
        bank.setProperty (IDs::selected_id, "first", nullptr);
        processor->prepareToPlay (44100.0, 64);
        ASSERT_TRUE (pumpMessagesUntil ([this] { return hostedParameter() != nullptr; }));
        pump();
    }

    // Everything posted runs, also what the message thread was handed.
    // The tests run the push and the availability pass themselves. Every change of the model starts
    // their timers again, so they are held off before each turn of the message loop: on a slow machine
    // a timer due meanwhile would push once more.
    void holdTimers()
    {
        if (processor == nullptr)
            return;
        processor->stopTimer (3);
        processor->stopTimer (5);
    }

    void pump()
    {
        for (int round = 0; round < 4; ++round)
        {
            executor->runPending();
            holdTimers();
            messageLoop::deliverPosted();
        }
        executor->runPending();
    }

    sim::SimController& addController (ble::Address address, bool autoconnect = true,
                                       sim::SimController::Services services = {})
    {
        controllers.push_back (
            std::make_unique<sim::SimController> (radio.addPeer (address, "Yuvo"), services));
        if (autoconnect)
            setAutoconnect (address, true);
        return *controllers.back();
    }

    // As the Bluetooth overlay sets it.
    void setAutoconnect (ble::Address address, bool on)
    {
        auto list =
            processor->getModel().getState().getOrCreateChildWithName (IDs::BLUETOOTH_DEVICES, nullptr);
        auto entry = listEntry (address);
        if (!entry.isValid())
        {
            entry = juce::ValueTree (IDs::BLUETOOTH_DEVICE, {{IDs::address, text (address)}});
            list.appendChild (entry, nullptr);
        }
        entry.setProperty (IDs::autoconnect, on, nullptr);
        pump();
    }

    void setRadio (ble::RadioState state)
    {
        radio.setRadioState (state);
        pump();
    }

    void advertise (ble::Address address)
    {
        clock->advance (100);
        radio.advertise (address);
        pump();
    }

    // Radio on, one advertisement: the controller should be set up in a slot.
    void connectController (ble::Address address)
    {
        setRadio (ble::RadioState::on);
        advertise (address);
        ASSERT_NE (connection (address), nullptr);
        ASSERT_TRUE (connection (address)->isReady());
    }

    void runTimer (int id)
    {
        static_cast<juce::MultiTimer&> (*processor).timerCallback (id);
        pump();
    }

    juce::ValueTree listEntry (ble::Address address) const
    {
        return processor->getModel()
            .getState()
            .getChildWithName (IDs::BLUETOOTH_DEVICES)
            .getChildWithProperty (IDs::address, text (address));
    }

    juce::ValueTree slot (int index) const { return processor->getDevicesTree().getChild (index); }
    juce::ValueTree available() const
    {
        return processor->getModel().getState().getChildWithName (IDs::AVAILABLE_DEVICES);
    }

    const Connection* connection (ble::Address address) const
    {
        return processor->getControllerConnections().findConnection (text (address));
    }

    juce::AudioProcessorParameter* hostedParameter() const
    {
        const auto node = processor->getNodeForPreset (preset);
        return node != nullptr ? node->getProcessor()->getParameters()[0] : nullptr;
    }

    juce::String logText() const
    {
        return processor->getProgramServices().getLogger()->getLogFile().loadFileAsString();
    }

    static std::vector<std::uint8_t> payloadsOf (const sim::SimController& controller, std::uint8_t id)
    {
        std::vector<std::uint8_t> firstBytes;
        for (const auto& packet : controller.getReceivedPackets())
            if (packet.size() > 4 && packet[1] == id)
                firstBytes.push_back (packet[4]);
        return firstBytes;
    }

    struct Scan
    {
        bool shouldStart;
        juce::StringArray services;
    };

    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree& child) override
    {
        if (!child.hasType (IDs::SCAN))
            return;
        juce::StringArray services;
        for (const auto& service : child)
            services.add (service[IDs::uuid].toString());
        scans.push_back ({(bool) child[IDs::should_start], services});
    }

    std::shared_ptr<ble::ManualClock> clock = std::make_shared<ble::ManualClock>();
    std::shared_ptr<ble::ManualExecutor> executor = std::make_shared<ble::ManualExecutor> (*clock);
    std::shared_ptr<CountingKeyboard> keyboard = std::make_shared<CountingKeyboard>();
    sim::SimulatedBluetooth radio{*executor};
    std::vector<std::unique_ptr<sim::SimController>> controllers;
    virtual_midi::LoopbackMidiBackend midiBackend;
    std::unique_ptr<KestrovaAudioProcessor> processor;
    // Devices the adapter handle names as set to autoconnect, as the simulated radio of the program does.
    juce::StringArray autoconnectAddresses;
    juce::PluginDescription hosted;
    juce::ValueTree bank, preset, mapping;
    std::vector<Scan> scans;
};
} // namespace

TEST_F (ControllerRoad, AnAutoconnectControllerIsScannedForSetUpPlacedAndSentThePreset)
{
    radio.setRadioState (ble::RadioState::off);
    start();
    auto& controller = addController (firstAddress);

    setRadio (ble::RadioState::on);
    ASSERT_EQ (scans.size(), 1u);
    EXPECT_TRUE (scans[0].shouldStart);
    EXPECT_EQ (scans[0].services, juce::StringArray ("03b80e5a-ede8-4b33-a751-6ce34ec4c700",
                                                     "0000fe59-0000-1000-8000-00805f9b34fb"));
    EXPECT_TRUE (logText().contains ("Ble adapter is powered on"));
    EXPECT_EQ ((int) processor->getModel().getState()[IDs::bluetooth_status], 2);

    advertise (firstAddress);
    ASSERT_EQ (processor->getControllerConnections().getNumConnections(), 1u);
    const auto* made = connection (firstAddress);
    ASSERT_TRUE (made->isReady());
    EXPECT_TRUE (slot (0).hasType (IDs::YUVO));
    EXPECT_EQ (slot (0)[IDs::address].toString(), text (firstAddress));
    EXPECT_TRUE (slot (1).hasType (IDs::EMPTY_SLOT));
    EXPECT_EQ (available().getNumChildren(), 0);
    // The arrival in the slot pushed the first preset of the bank, numbered from 1.
    EXPECT_EQ (payloadsOf (controller, Yuvo::MessageId::presetSlots), std::vector<std::uint8_t> ({1}));

    advertise (firstAddress);
    EXPECT_EQ (processor->getControllerConnections().getNumConnections(), 1u);
    EXPECT_EQ (connection (firstAddress), made);

    setRadio (ble::RadioState::off);
    EXPECT_EQ (processor->getControllerConnections().getNumConnections(), 0u);
    EXPECT_TRUE (slot (0).hasType (IDs::EMPTY_SLOT));
    EXPECT_TRUE (slot (1).hasType (IDs::EMPTY_SLOT));
    EXPECT_FALSE (listEntry (firstAddress).hasProperty (IDs::is_connected));
    EXPECT_TRUE (logText().contains ("Ble adapter is powered off"));
}

TEST_F (ControllerRoad, AConnectedControllerGetsItsVirtualMidiPorts)
{
    auto services = createTestServices();
    services.virtualMidiPorts = std::make_shared<virtual_midi::VirtualMidiPorts> (midiBackend);
    start (std::move (services));
    addController (firstAddress);
    advertise (firstAddress);

    const auto* made = connection (firstAddress);
    ASSERT_NE (made, nullptr);
    ASSERT_TRUE (made->isReady());
    ASSERT_NE (made->getMidiPorts(), nullptr);
    EXPECT_EQ (made->getMidiPorts()->getInputName(), "Yuvo");
    const auto names = midiBackend.getInputPortNames();
    EXPECT_NE (std::find (names.begin(), names.end(), "Yuvo"), names.end());
}

TEST_F (ControllerRoad, ADeviceTheAdapterSetsToAutoconnectConnectsOnItsNextAdvertisement)
{
    autoconnectAddresses.add (text (firstAddress));
    start();
    addController (firstAddress, false);
    setRadio (ble::RadioState::on);

    advertise (firstAddress);
    EXPECT_TRUE ((bool) listEntry (firstAddress)[IDs::autoconnect]);
    advertise (firstAddress);
    ASSERT_NE (connection (firstAddress), nullptr);
    EXPECT_TRUE (connection (firstAddress)->isReady());
}

TEST_F (ControllerRoad, GesturesMoveTheParameterAndPresetButtonsStepThePreset)
{
    start();
    auto& controller = addController (firstAddress);
    connectController (firstAddress);
    ASSERT_FALSE (processor->getGesturePayloads().isPaused());

    for (const auto value : {0.2f, 0.7f})
    {
        controller.send (sim::SimController::gesturePacket ({{16, value}}));
        pump();
        EXPECT_FLOAT_EQ (hostedParameter()->getValue(), value);
        EXPECT_FLOAT_EQ ((float) mapping[IDs::display_norm_t], value);
    }

    controller.send (sim::SimController::packet (Yuvo::MessageId::nextPreset));
    pump();
    EXPECT_EQ (bank[IDs::selected_id].toString(), "second");
}

// A watched change pushes the preset again; an unanswered push stops holding gestures back after
// the connection's 2000 ms.
TEST_F (ControllerRoad, AWatchedChangePushesAndALostAnswerStopsBeingAwaited)
{
    start();
    auto& controller = addController (firstAddress);
    connectController (firstAddress);
    runTimer (3);
    const auto pushed = payloadsOf (controller, Yuvo::MessageId::presetSlots).size();

    controller.setAnswerFault (Yuvo::MessageId::presetSlots, sim::SimController::AnswerFault::silent);
    preset.setProperty (IDs::custom_preset_name, "Renamed", nullptr);
    runTimer (3);
    EXPECT_EQ (payloadsOf (controller, Yuvo::MessageId::presetSlots).size(), pushed + 1);
    EXPECT_TRUE ((bool) slot (0)[IDs::is_sending_slots]);
    EXPECT_TRUE (processor->getGesturePayloads().isPaused());

    EXPECT_TRUE (pumpMessagesUntil ([this] { return !(bool) slot (0)[IDs::is_sending_slots]; }));
    EXPECT_FALSE (processor->getGesturePayloads().isPaused());
}

TEST_F (ControllerRoad, AnUnfinishedSetUpIsRemovedAfter3000MsAndConnectsAgainLater)
{
    const struct
    {
        const char* name;
        std::function<void (sim::SimulatedBluetooth&, sim::SimController&)> fault;
        std::function<void (sim::SimController&)> afterRemoval;
    } cases[]{
        {"no device information",
         [] (auto&, sim::SimController& c)
         { c.setAnswerFault (Yuvo::MessageId::deviceInfo, sim::SimController::AnswerFault::silent); },
         nullptr},
        {"stuck in the service discovery",
         [] (sim::SimulatedBluetooth& r, auto&)
         { r.injectFault (sim::Operation::gattServices, sim::Fault::neverCompletes()); },
         nullptr},
        {"device information that comes after the removal",
         [] (auto&, sim::SimController& c)
         { c.setAnswerFault (Yuvo::MessageId::deviceInfo, sim::SimController::AnswerFault::late); },
         [] (sim::SimController& c) { c.releaseHeldAnswers(); }},
    };

    start();
    setRadio (ble::RadioState::on);
    auto address = firstAddress;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ++address;
        auto& controller = addController (address);
        c.fault (radio, controller);
        advertise (address);
        ASSERT_NE (connection (address), nullptr);

        clock->advance (2999);
        pump();
        ASSERT_NE (connection (address), nullptr);
        clock->advance (1);
        pump();
        EXPECT_EQ (connection (address), nullptr);
        EXPECT_TRUE (logText().contains ("Timed out connecting to device: Yuvo (" + text (address) + ")"));

        if (c.afterRemoval != nullptr)
            c.afterRemoval (controller);
        pump();
        EXPECT_EQ (connection (address), nullptr);
        EXPECT_EQ (available().getNumChildren(), 0);
        EXPECT_FALSE (
            processor->getDevicesTree().getChildWithProperty (IDs::address, text (address)).isValid());

        controller.setAnswerFault (Yuvo::MessageId::deviceInfo, sim::SimController::AnswerFault::none);
        radio.clearFaults();
        advertise (address);
        ASSERT_NE (connection (address), nullptr);
        EXPECT_TRUE (connection (address)->isReady());
        processor->removeDevice (text (address));
        pump();
    }
}

TEST_F (ControllerRoad, TheAvailabilityPassKeepsWhatIsConnectedRecentOrSetToAutoconnect)
{
    start();
    const struct
    {
        const char* name;
        bool autoconnect;
        bool connected;
        int age;
        bool expectAvailable;
        bool expectKept;
    } cases[]{
        {"old, set to autoconnect", true, false, 2500, false, true},
        {"old", false, false, 2500, false, false},
        {"old but connected", false, true, 2500, true, true},
        {"just within 2000 ms", false, false, 2000, true, true},
        {"never seen", false, false, -1, false, false},
    };

    // Well past the counter's start, where a device never seen would look recent.
    clock->advance (10000);
    auto list = processor->getModel().getState().getOrCreateChildWithName (IDs::BLUETOOTH_DEVICES, nullptr);
    const auto now = clock->getMillisecondCounter();
    int index = 0;
    for (const auto& c : cases)
    {
        juce::ValueTree device (IDs::BLUETOOTH_DEVICE, {{IDs::address, juce::String (index++)}});
        if (c.autoconnect)
            device.setProperty (IDs::autoconnect, true, nullptr);
        if (c.connected)
            device.setProperty (IDs::is_connected, true, nullptr);
        if (c.age >= 0)
            device.setProperty (IDs::last_seen, (int) (now - (std::uint32_t) c.age), nullptr);
        list.appendChild (device, nullptr);
    }

    runTimer (5);
    index = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto device = list.getChildWithProperty (IDs::address, juce::String (index++));
        EXPECT_EQ (device.isValid(), c.expectKept);
        if (device.isValid())
        {
            EXPECT_EQ ((bool) device[IDs::is_available], c.expectAvailable);
        }
    }
}

TEST_F (ControllerRoad, ATakenSlotKeepsAControllerWaitingAndAutoconnectOffFreesIt)
{
    start();
    for (const auto address : {firstAddress, secondAddress, thirdAddress})
        addController (address);
    setRadio (ble::RadioState::on);
    for (const auto address : {firstAddress, secondAddress, thirdAddress})
        advertise (address);

    EXPECT_EQ (slot (0)[IDs::address].toString(), text (firstAddress));
    EXPECT_EQ (slot (1)[IDs::address].toString(), text (secondAddress));
    ASSERT_EQ (available().getNumChildren(), 1);
    EXPECT_EQ (available().getChild (0)[IDs::address].toString(), text (thirdAddress));

    setAutoconnect (firstAddress, false);
    EXPECT_EQ (connection (firstAddress), nullptr);
    EXPECT_TRUE (slot (0).hasType (IDs::EMPTY_SLOT));
    EXPECT_EQ (slot (1)[IDs::address].toString(), text (secondAddress));
    EXPECT_FALSE (listEntry (firstAddress).hasProperty (IDs::is_connected));
}

TEST_F (ControllerRoad, EachControllerHoldsAKeyOfItsOwnAndTakesOnlyItsOwnAlongWhenItGoes)
{
    start();
    // The second mapping holds B down from a press of the button to its release.
    preset.appendChild (
        juce::ValueTree (IDs::MAPPING,
                         {{IDs::type, 21}, {IDs::button_event, "1|3"}, {IDs::key_command, "B"}}),
        nullptr);
    auto& first = addController (firstAddress);
    auto& second = addController (secondAddress);
    setRadio (ble::RadioState::on);
    advertise (firstAddress);
    advertise (secondAddress);
    ASSERT_NE (connection (firstAddress), nullptr);
    ASSERT_NE (connection (secondAddress), nullptr);
    ASSERT_TRUE (connection (firstAddress)->isReady());
    ASSERT_TRUE (connection (secondAddress)->isReady());
    ASSERT_FALSE (processor->getGesturePayloads().isPaused());
    const auto button = [this] (sim::SimController& controller, float code)
    {
        controller.send (sim::SimController::gesturePacket ({{17, code}}));
        pump();
    };

    button (first, 1.0f);
    button (second, 1.0f);
    button (first, 0.0f);
    EXPECT_TRUE (keyboard->isDown ("B")) << "the first controller's release let go of the second's key";

    button (first, 1.0f);
    setAutoconnect (firstAddress, false);
    ASSERT_EQ (connection (firstAddress), nullptr);
    EXPECT_TRUE (keyboard->isDown ("B")) << "the first controller took the second's key along";
    EXPECT_EQ (keyboard->holders["B"], 1) << "the first controller's key stayed down";

    button (second, 0.0f);
    EXPECT_FALSE (keyboard->isDown ("B"));
}

// A placement that finds its controller gone from the found controllers, or without a connection,
// leaves the slots alone.
TEST_F (ControllerRoad, APlacementWithoutItsControllerChangesNoSlot)
{
    start();
    juce::ValueTree orphan (IDs::YUVO, {{IDs::address, "no-connection"}});
    available().appendChild (orphan, nullptr);
    pump();
    EXPECT_EQ (orphan.getParent(), available());

    addController (firstAddress);
    connectController (firstAddress);
    juce::ValueTree gone (IDs::YUVO, {{IDs::address, text (firstAddress)}});
    available().appendChild (gone, nullptr);
    available().removeChild (gone, nullptr);
    pump();
    EXPECT_EQ (slot (0)[IDs::address].toString(), text (firstAddress));
    EXPECT_TRUE (slot (1).hasType (IDs::EMPTY_SLOT));
}

// The push goes on past a controller that refuses it, and reports the refusal.
TEST_F (ControllerRoad, APushReachesEveryControllerAndFailsWhenOneRefuses)
{
    start();
    setRadio (ble::RadioState::on);
    addController (secondAddress);
    // Without its session this controller has no link for packets.
    radio.injectFault (sim::Operation::gattSession, sim::Fault::neverCompletes());
    advertise (secondAddress);
    ASSERT_NE (connection (secondAddress), nullptr);
    auto slots = processor->getDevicesTree();
    slots.removeChild (0, nullptr);
    slots.addChild (juce::ValueTree (IDs::YUVO, {{IDs::address, text (secondAddress)}}), 0, nullptr);

    auto& ready = addController (firstAddress);
    advertise (firstAddress);
    ASSERT_EQ (slot (1)[IDs::address].toString(), text (firstAddress));
    const auto pushed = payloadsOf (ready, Yuvo::MessageId::presetSlots).size();

    EXPECT_FALSE (processor->pushCurrentPresetToDevices());
    pump();
    EXPECT_EQ (payloadsOf (ready, Yuvo::MessageId::presetSlots).size(), pushed + 1);
}

TEST_F (ControllerRoad, RecenterAndIdentifyAreHeaderOnlyRequests)
{
    start();
    auto& controller = addController (firstAddress);
    connectController (firstAddress);

    processor->handleMessage (RecenterYuvo (text (firstAddress)));
    processor->handleMessage (IdentifyYuvo (text (firstAddress)));
    processor->handleMessage (RecenterYuvo ("00-00-00-00-00-99"));
    pump();

    std::vector<sim::SimController::Bytes> requests;
    for (const auto& packet : controller.getReceivedPackets())
        if (packet[1] == Yuvo::MessageId::recenter || packet[1] == Yuvo::MessageId::identify)
            requests.push_back (packet);
    EXPECT_EQ (requests, (std::vector<sim::SimController::Bytes>{{1, 112, 0, 0}, {1, 6, 0, 0}}));
}

TEST_F (ControllerRoad, TheHostedVst3ParameterFollowsTheSweep)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, test_paths::probePluginBundle);
    ASSERT_EQ (found.size(), 1) << test_paths::probePluginBundle;
    start (ProcessorServices{}, *found[0]);
    auto& controller = addController (firstAddress);
    connectController (firstAddress);

    for (const auto value : {0.1f, 0.35f, 0.6f, 0.85f, 0.5f})
    {
        controller.send (sim::SimController::gesturePacket ({{16, value}}));
        pump();
        EXPECT_NEAR (hostedParameter()->getValue(), value, 1.0e-4f);
    }
}
