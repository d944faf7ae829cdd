#include "link/PotentialYuvo.h"

#include "core/IdentifiersModel.h"
#include "platform/virtual_midi/LoopbackMidiBackend.h"
#include "sim/SimBleMidi.h"
#include "sim/SimController.h"
#include "tests/link/AdapterFixture.h"
#include "tests/support/MessageLoopWaits.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
using Bytes = std::vector<std::uint8_t>;
using Connection = PotentialYuvo<BleTransport>;
using States = fsm::device_connection<BleTransport>;
using adapter_test::controllerAddress;

float floatAt (const Bytes& bytes, std::size_t offset)
{
    float value = 0.0f;
    std::memcpy (&value, bytes.data() + offset, sizeof (value));
    return value;
}

juce::String joined (const std::vector<juce::String>& events)
{
    return juce::StringArray (events.data(), static_cast<int> (events.size())).joinIntoString (" ");
}

// The application's side: a state root whose owner takes an announced model into AVAILABLE_DEVICES,
// and a connection to one simulated controller on the simulated radio.
class PotentialYuvoTest : public adapter_test::AdapterTest, private juce::ValueTree::Listener
{
protected:
    PotentialYuvoTest()
    {
        root.appendChild (available, nullptr);
        root.addListener (this);
        root.addListener (&rootRecorder);
        start();
    }

    ~PotentialYuvoTest() override
    {
        connection.reset();
        root.removeListener (this);
    }

    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree& child) override
    {
        if (!child.hasType (IDs::NEW_DEVICE))
            return;

        auto model = child.getChild (0);
        child.removeChild (model, nullptr);
        available.appendChild (model, nullptr);
    }

    sim::SimController& addController (sim::SimController::Services services = {},
                                       ble::Address address = controllerAddress)
    {
        auto& peer = radio.addPeer (address, "Yuvo");
        controller = std::make_unique<sim::SimController> (peer, services);
        midi = std::make_unique<sim::SimBleMidi> (peer);
        // The BLE-MIDI side sees the writes the controller takes.
        controller->setWriteObserver ([this] (const sim::SimPeer::Write& write)
                                      { midi->handleWrite (write); });
        return *controller;
    }

    // Discovers the controller, makes the connection and lets everything that follows happen.
    Connection& connect (virtual_midi::VirtualMidiPorts* ports = nullptr,
                         ble::Address address = controllerAddress)
    {
        discover (address);
        auto transport = std::make_unique<BleTransport>();
        transport->adapter = adapter.get();
        transport->address = BleAdapter::addressToText (address);
        connection =
            std::make_unique<Connection> (std::move (transport), root,
                                          Connection::Handlers{[this] (const Yuvo::GesturePayload& payload)
                                                               { payloads.push_back (payload); }},
                                          ports);
        pump();
        return *connection;
    }

    // The owner's connect time-out, armed when the connection was made.
    void armConnectTimeout()
    {
        executor.postAfter (3000,
                            [this]
                            {
                                if (connection != nullptr && connection->handleConnectTimeout())
                                    connection.reset();
                            });
    }

    juce::ValueTree model() const { return connection->getModel(); }

    // Ids of the packets the controller received, in order.
    std::vector<int> receivedIds() const
    {
        std::vector<int> ids;
        for (const auto& packet : controller->getReceivedPackets())
            ids.push_back (packet[1]);
        return ids;
    }

    void tick()
    {
        connection->timerCallback();
        pump();
    }

    void handle (const Bytes& packet)
    {
        connection->handleIncomingPacket (gsl::as_bytes (gsl::span<const std::uint8_t> (packet)));
    }

    juce::ValueTree root{IDs::KESTROVA};
    juce::ValueTree available{IDs::AVAILABLE_DEVICES};
    adapter_test::TreeRecorder rootRecorder;
    std::unique_ptr<sim::SimController> controller;
    std::unique_ptr<sim::SimBleMidi> midi;
    std::vector<Yuvo::GesturePayload> payloads;
    std::unique_ptr<Connection> connection;
};

TEST_F (PotentialYuvoTest, SetsUpAControllerWithBothServices)
{
    addController();
    // The model is announced into AVAILABLE_DEVICES before the bank load is asked for.
    adapter_test::TreeRecorder availableRecorder;
    available.addListener (&availableRecorder);
    auto& yuvo = connect();
    available.removeListener (&availableRecorder);

    ASSERT_TRUE (yuvo.isReady());
    // Device information through the packet link, nothing on BLE-MIDI.
    EXPECT_EQ (receivedIds(), (std::vector<int>{3, 5, 114, 106, 118, 2, 124}));
    EXPECT_EQ (controller->countReceived (5, 101), 1);
    EXPECT_TRUE (midi->getReceivedPackets().empty());

    EXPECT_EQ (rootRecorder.count ("+NEW_DEVICE"), 1);
    EXPECT_EQ (availableRecorder.count ("+LOAD_STANDALONE_BANK"), 1);
    EXPECT_EQ (available.getChild (0), model());
    EXPECT_EQ (model()[IDs::firmware_version].toString(), "v1.7.2");
    EXPECT_EQ (model()[IDs::serial_number].toString(), "YV-000123");
    EXPECT_EQ (model()[IDs::mac_address].toString(), "C0:FF:EE:01:02:03");
    EXPECT_EQ (static_cast<int> (model()[IDs::orientation]), 1);
    EXPECT_TRUE (model().getChildWithName (IDs::YUVOFRONT).isValid());
    // In percent, as the slot row shows it.
    EXPECT_DOUBLE_EQ (static_cast<double> (model()[IDs::battery_level]), 80.0);

    const auto log = logText();
    EXPECT_TRUE (log.contains ("Opening Bluetooth device: Yuvo"));
    EXPECT_TRUE (
        log.contains ("Received device info:\n\tFirmware: v1.7.2\n\tSerial number: YV-000123\n\tAddress: "
                      "C0:FF:EE:01:02:03"));
    EXPECT_TRUE (log.contains ("Gyro bias: 0.01 -0.02 0.03, 0.001 0.002 -0.003"));

    // The settings read back are written to the controller on the next tick, once.
    tick();
    tick();
    EXPECT_EQ (controller->countReceived (113), 1);
    EXPECT_EQ (controller->getStoredSettings()[17], 1);
}

// The bank load the set-up asks for downloads the controller's standalone bank into the model; edits
// of that bank reach the controller on the next tick, one request after the other, display values
// never. A bank handed over is cut to 12 and uploaded whole.
TEST_F (PotentialYuvoTest, KeepsTheStandaloneBankInStep)
{
    addController().getStandaloneBank().setRecords (
        {sim::SimStandaloneBank::cannedRecord ("One", 0), sim::SimStandaloneBank::cannedRecord ("Two", 1)});
    auto& yuvo = connect();
    ASSERT_TRUE (yuvo.isReady());
    ASSERT_NE (yuvo.getBankLoader(), nullptr);
    EXPECT_TRUE (yuvo.getBankLoader()->isIn<fsm::idle>());

    auto bank = model().getChildWithName (IDs::PRESET_BANK);
    ASSERT_EQ (bank.getNumChildren(), 2);
    EXPECT_EQ (bank.getChild (1)[IDs::custom_preset_name].toString(), "Two");

    const auto requests = [this]
    {
        std::vector<Bytes> sent;
        for (const auto& packet : controller->getReceivedPackets())
            if (packet[1] == 126)
                sent.emplace_back (packet.begin() + 4, packet.begin() + 7);
        return sent;
    };

    auto mapping = bank.getChild (1).getChildWithName (IDs::MAPPING);
    mapping.setProperty (IDs::display_norm_t, 0.3, nullptr);
    tick();
    EXPECT_EQ (requests(), (std::vector<Bytes>{{5, 0, 0}, {5, 1, 0}}));

    mapping.setProperty (IDs::aux_midi, "91 3c 7f", nullptr);
    bank.moveChild (1, 0, nullptr);
    tick();
    EXPECT_EQ (requests(), (std::vector<Bytes>{{5, 0, 0}, {5, 1, 0}, {1, 1, 0}, {4, 1, 0}}));
    EXPECT_TRUE (yuvo.getBankLoader()->isIn<fsm::idle>());

    juce::ValueTree handedOver (IDs::PRESET_BANK);
    for (int i = 0; i < 15; ++i)
        handedOver.appendChild (juce::ValueTree (IDs::PRESET, {{IDs::custom_preset_name, juce::String (i)}}),
                                nullptr);
    model().removeChild (bank, nullptr);
    model().appendChild (handedOver, nullptr);
    EXPECT_EQ (handedOver.getNumChildren(), 12);
    tick();
    EXPECT_EQ (requests().size(), 4u + 1u + 12u);
    EXPECT_EQ (requests()[4], (Bytes{3, 0, 0}));
    EXPECT_EQ (requests().back(), (Bytes{0, 11, 0}));
    EXPECT_EQ (controller->getStandaloneBank().getRecords().size(), 12u);
}

// Controllers that lack a service, and the owner's time-out for each.
TEST_F (PotentialYuvoTest, ServicesDecideTheRoadAndTheTimeOut)
{
    using Fault = sim::SimController::AnswerFault;
    const struct
    {
        const char* name;
        sim::SimController::Services services;
        Fault deviceInfoAnswer;
        bool deviceInfoOverMidi;
        // Only a ready connection is kept.
        bool removed;
        const char* logLine;
    } cases[]{
        {"only the controller service", {true, false}, Fault::none, false, false, nullptr},
        {"only BLE-MIDI",
         {false, true},
         Fault::none,
         true,
         true,
         "Timed out connecting to device: Yuvo ({})"},
        {"neither service",
         {false, false},
         Fault::none,
         false,
         true,
         "Timed out connecting to device: Yuvo ({})"},
        {"device information never answered",
         {true, true},
         Fault::silent,
         false,
         true,
         "Timed out reading device information: Yuvo ({})"},
    };

    ble::Address address = 0x0a0b0c0d0e01;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ++address;
        addController (c.services, address).setAnswerFault (3, c.deviceInfoAnswer);
        connect (nullptr, address);
        armConnectTimeout();

        clock.advance (2999);
        pump();
        ASSERT_NE (connection, nullptr);
        clock.advance (1);
        pump();

        EXPECT_EQ (connection == nullptr, c.removed);
        EXPECT_EQ (!midi->getReceivedPackets().empty(), c.deviceInfoOverMidi);

        if (connection != nullptr)
        {
            EXPECT_TRUE (connection->isReady());
        }

        if (c.logLine != nullptr)
        {
            EXPECT_TRUE (logText().contains (
                fmt::format (fmt::runtime (c.logLine), BleAdapter::addressToText (address).toStdString())));
        }

        connection.reset();
        pump();
    }
}

// The controller's gesture stream, whole, cut across notifications and two in one, arrives in order.
TEST_F (PotentialYuvoTest, StreamedGesturesReachThePayloadHandlerInOrder)
{
    addController();
    connect();
    ASSERT_TRUE (connection->isReady());

    controller->send (sim::SimController::gesturePacket ({{16, 0.25f}}));
    controller->sendSplit (sim::SimController::gesturePacket ({{17, 0.5f}, {18, -1.0f}}), {5, 13});
    controller->sendTwoInOne (sim::SimController::gesturePacket ({{19, 0.75f}}),
                              sim::SimController::gesturePacket ({{16, 1.0f}, {17, 0.0f}, {20, 2.0f}}));
    pump();

    using Pair = Yuvo::SimplePair<std::uint8_t, float>;
    const std::vector<std::vector<Pair>> sent{
        {{16, 0.25f}}, {{17, 0.5f}, {18, -1.0f}}, {{19, 0.75f}}, {{16, 1.0f}, {17, 0.0f}, {20, 2.0f}}};
    ASSERT_EQ (payloads.size(), sent.size());

    for (std::size_t i = 0; i < sent.size(); ++i)
    {
        Yuvo::GesturePayload expected{};
        std::copy (sent[i].begin(), sent[i].end(), expected.begin());
        EXPECT_EQ (payloads[i], expected) << i;
    }
}

// What each packet does on arrival, which may be on a thread of the radio's, and what it leaves for
// the executor: every edit of the tree is the executor's.
TEST_F (PotentialYuvoTest, DispatchesPacketsById)
{
    addController();
    connect();
    ASSERT_TRUE (connection->isReady());

    const struct
    {
        const char* name;
        Bytes packet;
        // Tasks posted for the executor: the response, then the packet's own.
        int tasks;
        const char* logLine;
        // What the state tree sees once the executor has run them.
        const char* rootEvents;
        std::size_t payloads;
    } cases[]{
        {"a 3-byte packet", {1, 121, 0}, 0, nullptr, "", 0},
        {"a length that does not match",
         {1, 118, 8, 0, 1, 2, 3, 4, 5, 6, 7},
         0,
         "Query payload size mismatch (id: 118)! Expected: 8, got: 7",
         "",
         0},
        {"a gesture", sim::SimController::gesturePacket ({{16, 0.5f}, {17, 1.0f}}), 0, nullptr, "", 1},
        {"next preset", {1, 122, 0, 0}, 2, nullptr, "+INCREMENT_PRESET -INCREMENT_PRESET", 0},
        {"previous preset", {1, 123, 0, 0}, 2, nullptr, "+DECREMENT_PRESET -DECREMENT_PRESET", 0},
        {"battery", sim::SimController::packet (2, Bytes (12, 0)), 1, nullptr, "battery_level", 0},
        {"active", {1, 121, 0, 0}, 2, nullptr, "active", 0},
        {"preset slots answered", {1, 101, 0, 0}, 2, nullptr, "is_sending_slots", 0},
        {"gyro bias", sim::SimController::packet (106, Bytes (44, 0)), 1, "Gyro bias: 0 0 0, 0 0 0", "", 0},
        {"any other id", {1, 124, 1, 0, 3}, 1, nullptr, "", 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        payloads.clear();
        rootRecorder.events.clear();
        const auto logBefore = logText();
        const auto waiting = executor.getNumWaiting();

        handle (c.packet);

        EXPECT_EQ (executor.getNumWaiting() - waiting, c.tasks);
        EXPECT_TRUE (rootRecorder.events.empty());
        EXPECT_EQ (payloads.size(), c.payloads);
        const auto logged = logText().substring (logBefore.length());
        EXPECT_EQ (logged.isEmpty(), c.logLine == nullptr) << logged;
        if (c.logLine != nullptr)
        {
            EXPECT_TRUE (logged.contains (c.logLine)) << logged;
        }
        pump();
        EXPECT_EQ (joined (rootRecorder.events), c.rootEvents);
    }

    // Sixteen bytes of gesture: the two pairs sent and six empty ones.
    handle (sim::SimController::gesturePacket ({{16, 0.5f}, {17, 1.0f}}));
    ASSERT_EQ (payloads.size(), 1u);
    EXPECT_EQ (payloads[0], (Yuvo::GesturePayload{{{16, 0.5f}, {17, 1.0f}}}));

    const auto active = static_cast<bool> (model()[IDs::active]);
    handle ({1, 121, 0, 0});
    handle ({1, 121, 0, 0});
    pump();
    EXPECT_EQ (static_cast<bool> (model()[IDs::active]), active);
    handle ({1, 121, 0, 0});
    pump();
    EXPECT_EQ (static_cast<bool> (model()[IDs::active]), !active);

    handle (sim::SimController::packet (2, {0, 0, 0, 0, 0, 0, 0x40, 0x3F, 0, 0, 0, 0}));
    pump();
    EXPECT_DOUBLE_EQ (static_cast<double> (model()[IDs::battery_level]), 0.75);
}

// Edits of the model become one settings (113) or Yuvofront (117) record on the next tick.
TEST_F (PotentialYuvoTest, PushesEditedSettingsOnTheNextTick)
{
    addController();
    connect();
    ASSERT_TRUE (connection->isReady());
    tick();

    const struct
    {
        const char* name;
        std::function<void (juce::ValueTree)> edit;
        int settings;
        int yuvofront;
    } cases[]{
        {"a long name",
         [] (juce::ValueTree m) { m.setProperty (IDs::name, "ABCDEFGHIJKLMNOPQRST", nullptr); }, 1, 0},
        {"an empty name", [] (juce::ValueTree m) { m.setProperty (IDs::name, "", nullptr); }, 1, 0},
        {"two button edits",
         [] (juce::ValueTree m)
         {
             m.getChild (0).setProperty (IDs::click, 3, nullptr);
             m.getChild (1).setProperty (IDs::hold, 4, nullptr);
         },
         1, 0},
        {"orientation", [] (juce::ValueTree m) { m.setProperty (IDs::orientation, 0, nullptr); }, 1, 0},
        {"tap sensitivity",
         [] (juce::ValueTree m)
         { m.getChildWithName (IDs::YUVOFRONT).setProperty (IDs::tap_sensitivity, 0.5, nullptr); },
         0, 1},
        {"a mapping's display value",
         [] (juce::ValueTree m)
         {
             auto mapping = juce::ValueTree (IDs::MAPPING);
             m.getChildWithName (IDs::YUVOFRONT).appendChild (mapping, nullptr);
             mapping.setProperty (IDs::display_norm_t, 0.5, nullptr);
         },
         0, 0},
        {"a mapping removed",
         [] (juce::ValueTree m)
         {
             auto yuvofront = m.getChildWithName (IDs::YUVOFRONT);
             yuvofront.removeChild (yuvofront.getChildWithName (IDs::MAPPING), nullptr);
         },
         0, 1},
        {"the battery level", [] (juce::ValueTree m) { m.setProperty (IDs::battery_level, 0.1, nullptr); }, 0,
         0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto settingsBefore = controller->countReceived (113);
        const auto yuvofrontBefore = controller->countReceived (117);
        c.edit (model());
        tick();
        tick();
        EXPECT_EQ (controller->countReceived (113) - settingsBefore, c.settings);
        EXPECT_EQ (controller->countReceived (117) - yuvofrontBefore, c.yuvofront);
    }

    // The last name sent was empty, so the controller was told "Yuvo"; the threshold of 0.5 is 0.375.
    const auto& settings = controller->getStoredSettings();
    EXPECT_EQ (Bytes (settings.begin(), settings.begin() + 5), (Bytes{'Y', 'u', 'v', 'o', 0}));
    EXPECT_EQ (floatAt (controller->getStoredYuvofront(), 7), 0.375f);
}

TEST_F (PotentialYuvoTest, ANameIsCutTo16Bytes)
{
    addController();
    connect();
    model().setProperty (IDs::name, "ABCDEFGHIJKLMNOPQRST", nullptr);
    tick();
    const auto& settings = controller->getStoredSettings();
    ASSERT_GE (settings.size(), 18u);
    EXPECT_EQ (std::string (settings.begin(), settings.begin() + 17),
               std::string ("ABCDEFGHIJKLMNOP") + '\0');
}

// A push the bridge cannot take now is made on a later tick.
TEST_F (PotentialYuvoTest, ARefusedPushIsRetried)
{
    addController();
    connect();
    ASSERT_TRUE (connection->isReady());
    tick();
    const auto pushed = controller->countReceived (113);

    // The first write hangs until the adapter gives up on it, so the transmit ring fills up.
    radio.injectFault (sim::Operation::writeValue, sim::Fault::neverCompletes());
    auto& bridge = *connection->getBridge();
    while (bridge.sendPacket (sim::SimController::packet (127, Bytes (100, 0))))
        pump();
    // Short requests fill what is left, so that no settings record fits.
    while (bridge.sendRequest (127))
        ;

    model().setProperty (IDs::name, "Stage", nullptr);
    tick();
    EXPECT_EQ (controller->countReceived (113), pushed);

    clock.advance (BleAdapter::writeTimeoutMs);
    pump();
    tick();
    EXPECT_EQ (controller->countReceived (113), pushed + 1);
    EXPECT_EQ (
        std::string (controller->getStoredSettings().begin(), controller->getStoredSettings().begin() + 5),
        "Stage");
}

// A write lost during the set-up leaves the connection waiting for its answer, and the owner's
// time-out removes it.
TEST_F (PotentialYuvoTest, AWriteLostDuringTheSetUpEndsInTheTimeOut)
{
    auto& peer = addController().getPeer();
    // Writes go device information request, greeting, settings request: the third one fails.
    controller->setWriteObserver (
        [this, &peer] (const sim::SimPeer::Write&)
        {
            if (peer.getWrites().size() == 2)
                radio.injectFault (sim::Operation::writeValue, sim::Fault::asyncError());
        });
    connect();
    armConnectTimeout();

    EXPECT_TRUE (connection->isIn<States::reading_settings>());
    EXPECT_EQ (controller->countReceived (114), 0);
    EXPECT_EQ (controller->countReceived (106), 1);

    clock.advance (3000);
    pump();
    EXPECT_EQ (connection, nullptr);
}

// A new maximum PDU applies to the chunks after it; the bridges and what is queued in them stay.
TEST_F (PotentialYuvoTest, AMaxPduChangeKeepsTheBridges)
{
    auto& peer = addController().getPeer();
    // Shrinks the PDU as the first request goes out.
    controller->setWriteObserver ([&peer] (const sim::SimPeer::Write&) { peer.setMaxPduSize (23); });
    connect();
    ASSERT_TRUE (connection->isReady());
    controller->setWriteObserver ({});

    auto* bridge = connection->getBridge();
    auto* midiBridge = connection->getMidiBridge();
    peer.clearWrites();
    // A packet longer than the eight chunks in flight, then a preset push behind it.
    const auto longPacket = sim::SimController::packet (127, Bytes (300, 0));
    ASSERT_TRUE (bridge->sendPacket (longPacket));
    ASSERT_TRUE (connection->sendPreset (0, juce::ValueTree (IDs::PRESET), 0));
    peer.setMaxPduSize (67);
    pump();

    EXPECT_EQ (connection->getBridge(), bridge);
    EXPECT_EQ (connection->getMidiBridge(), midiBridge);
    EXPECT_EQ (controller->countReceived (127), 1);
    EXPECT_EQ (controller->countReceived (101), 1);
    EXPECT_FALSE (static_cast<bool> (model()[IDs::is_sending_slots]));

    std::vector<std::size_t> lengths;
    for (const auto& write : peer.getWrites())
        lengths.push_back (write.bytes.size());
    EXPECT_EQ (lengths.front(), 20u);
    EXPECT_EQ (*std::max_element (lengths.begin(), lengths.end()), 64u);
}

TEST_F (PotentialYuvoTest, ALinkLostDuringTheSetUpLeavesTheMachineWhereItWas)
{
    addController().setAnswerFault (114, sim::SimController::AnswerFault::late);
    connect();
    ASSERT_TRUE (connection->isIn<States::reading_settings>());

    controller->getPeer().disconnect();
    pump();
    EXPECT_FALSE (findNode (controllerAddress).isValid());

    controller->releaseHeldAnswers();
    pump();
    EXPECT_TRUE (connection->isIn<States::reading_settings>());
    EXPECT_TRUE (connection->handleConnectTimeout());
    connection.reset();
    EXPECT_TRUE (logText().contains ("Closing Bluetooth device: Yuvo\n"));
}

// The closing command is the controller's last write: the link goes once it is written, or half a
// second after it was queued when its write never ends. The node goes at once either way.
TEST_F (PotentialYuvoTest, TheClosingCommandIsWrittenBeforeTheLinkGoes)
{
    for (const auto writeHangs : {false, true})
    {
        SCOPED_TRACE (writeHangs ? "the write never ends" : "the write is answered");
        addController ({}, writeHangs ? adapter_test::otherAddress : controllerAddress);
        connect (nullptr, writeHangs ? adapter_test::otherAddress : controllerAddress);
        ASSERT_TRUE (connection->isReady());
        auto& peer = controller->getPeer();

        if (writeHangs)
            radio.injectFault (sim::Operation::writeValue, sim::Fault::neverCompletes());

        connection.reset();
        EXPECT_FALSE (findNode (peer.getAddress()).isValid());
        pump();
        EXPECT_EQ (controller->countReceived (5, 100), writeHangs ? 0 : 1);
        EXPECT_EQ (peer.isConnected(), writeHangs);

        clock.advance (BleAdapter::closeTimeoutMs);
        pump();
        EXPECT_FALSE (peer.isConnected());
    }
}

// The controller's answer to a preset push ends the push; without one it ends after eight ticks.
TEST_F (PotentialYuvoTest, APresetPushWaitsAtMostEightTicksForItsAnswer)
{
    addController();
    connect();
    ASSERT_TRUE (connection->isReady());

    EXPECT_TRUE (connection->sendPreset (0, juce::ValueTree (IDs::PRESET), 0));
    EXPECT_TRUE (static_cast<bool> (model()[IDs::is_sending_slots]));
    pump();
    EXPECT_FALSE (static_cast<bool> (model()[IDs::is_sending_slots]));

    controller->setAnswerFault (101, sim::SimController::AnswerFault::silent);
    EXPECT_TRUE (connection->sendPreset (1, juce::ValueTree (IDs::PRESET), 0));
    pump();

    for (int i = 0; i < 7; ++i)
        tick();

    EXPECT_TRUE (static_cast<bool> (model()[IDs::is_sending_slots]));
    tick();
    EXPECT_FALSE (static_cast<bool> (model()[IDs::is_sending_slots]));
    EXPECT_TRUE (logText().contains ("No answer to the preset slots from Yuvo within 2000 ms"));
}

// MIDI from the controller's BLE-MIDI characteristic comes out of its virtual port, and MIDI sent to
// the port goes to the controller.
TEST_F (PotentialYuvoTest, MidiTravelsBetweenTheControllerAndItsVirtualPorts)
{
    virtual_midi::LoopbackMidiBackend backend;
    virtual_midi::VirtualMidiPorts ports{backend};
    addController();
    connect (&ports);
    ASSERT_TRUE (connection->isReady());
    EXPECT_EQ (connection->getMidiPorts()->getInputName(), "Yuvo");

    midi->sendNote (0, 60, 100);
    pump();
    EXPECT_EQ (backend.readBy ("Yuvo"),
               (std::vector<virtual_midi::LoopbackMidiBackend::Bytes>{{0x90, 60, 100}}));

    ASSERT_TRUE (backend.sendFromOutside ("Yuvo", {0xB0, 7, 64}));
    const Bytes expected{0xB0, 7, 64};
    const auto received = [&]
    {
        const auto& all = midi->getReceivedMidi();
        return std::find (all.begin(), all.end(), expected) != all.end();
    };

    messageLoop::runUntil (
        [&]
        {
            pump();
            return received();
        });

    EXPECT_TRUE (received());

    // The controller's BLE-MIDI characteristic takes writes without response only.
    const auto writes = controller->getPeer().getWrites();
    ASSERT_FALSE (writes.empty());
    for (const auto& write : writes)
        if (write.characteristic == sim::SimBleMidi::midiCharacteristic)
        {
            EXPECT_EQ (write.option, ble::WriteOption::withoutResponse);
        }

    connection.reset();
}

// Another program's SysEx that the link refuses, arriving while an earlier one still waits to be
// written, is not dropped silently: the log names the controller and the port it came in on.
TEST_F (PotentialYuvoTest, ASysExRefusedBehindOneThatWaitsIsLogged)
{
    virtual_midi::LoopbackMidiBackend backend;
    virtual_midi::VirtualMidiPorts ports{backend};
    addController();
    controller->getPeer().findCharacteristic (sim::SimBleMidi::midiCharacteristic)->properties |=
        ble::CharacteristicProperties::write;
    connect (&ports);
    ASSERT_TRUE (connection->isReady());

    // The first goes out at once, the second waits for its write to complete, the third is refused.
    ASSERT_TRUE (backend.sendFromOutside ("Yuvo", {0xF0, 0x01, 0x02, 0xF7}));
    ASSERT_TRUE (backend.sendFromOutside ("Yuvo", {0xF0, 0x01, 0x03, 0xF7}));
    ASSERT_TRUE (backend.sendFromOutside ("Yuvo", {0xF0, 0x01, 0x04, 0xF7}));
    const juce::String refusal ("BLE-MIDI: Yuvo refused a SysEx of 4 bytes from the MIDI input \"Yuvo\"");
    messageLoop::runUntil (
        [&]
        {
            pump();
            return logText().contains (refusal);
        });

    EXPECT_TRUE (
        logText().contains ("BLE-MIDI: a SysEx is still waiting to be sent, the new one was not sent"));
    EXPECT_TRUE (logText().contains (refusal));
    pump();
    const auto& received = midi->getReceivedMidi();
    EXPECT_NE (std::find (received.begin(), received.end(), Bytes{0xF0, 0x01, 0x02, 0xF7}), received.end());
    EXPECT_NE (std::find (received.begin(), received.end(), Bytes{0xF0, 0x01, 0x03, 0xF7}), received.end());
    connection.reset();
}
} // namespace
