#include "tests/link/AdapterFixture.h"

using namespace adapter_test;

namespace
{
std::vector<std::uint8_t> bytes (std::initializer_list<std::uint8_t> values)
{
    return values;
}
} // namespace

TEST_F (AdapterTest, ConnectSetsConnectionAndMaximumPdu)
{
    start();
    auto& peer = addController();
    peer.setMaxPduSize (185);
    CallbackLog log;
    auto node = discover();

    EXPECT_EQ (adapter->connect (node, log.callbacks()), node);
    EXPECT_EQ (BleAdapter::getMaxPdu (node), 0);
    pump();

    EXPECT_TRUE (peer.isConnected());
    EXPECT_TRUE (static_cast<bool> (node[IDs::is_connected]));
    EXPECT_EQ (BleAdapter::getMaxPdu (node), 182);
    EXPECT_TRUE (logText().contains ("Connection status changed: Yuvo (0f-0e-0d-0c-0b-0a), true\r\n"));

    // A new maximum in the middle of a transfer reaches the node.
    peer.setMaxPduSize (100);
    pump();
    EXPECT_EQ (BleAdapter::getMaxPdu (node), 97);
}

TEST_F (AdapterTest, ServicesThenPulseThenCharacteristicsWithTheirWriteFlags)
{
    start();
    addController();
    CallbackLog log;
    auto node = discoverAndConnect (log);
    recorder.events.clear();

    postCommandChild (node, IDs::DISCOVER_SERVICES);
    pump();

    ASSERT_EQ (node.getNumChildren(), 2);
    EXPECT_EQ (node.getChild (0)[IDs::uuid].toString(), "65e9296c-8dfb-11ea-bc55-0242ac130003");
    EXPECT_EQ (node.getChild (1)[IDs::uuid].toString(), "03b80e5a-ede8-4b33-a751-6ce34ec4c700");
    EXPECT_EQ (recorder.events,
               (std::vector<juce::String>{"+DISCOVER_SERVICES", "-DISCOVER_SERVICES", "+SERVICE", "+SERVICE",
                                          "+SERVICES_DISCOVERED", "-SERVICES_DISCOVERED"}));

    for (const auto& service : node)
        postCommandChild (service, IDs::DISCOVER_CHARACTERISTICS);
    pump();

    const auto controller = node.getChild (0).getChild (0);
    EXPECT_EQ (controller[IDs::uuid].toString(), "65e92bb0-8dfb-11ea-bc55-0242ac130003");
    EXPECT_TRUE (static_cast<bool> (controller[IDs::can_write_with_response]));
    EXPECT_TRUE (static_cast<bool> (controller[IDs::can_write_without_response]));

    const auto midi = node.getChild (1).getChild (0);
    EXPECT_EQ (midi[IDs::uuid].toString(), "7772e5db-3868-4112-a1a9-f2669d106bf3");
    EXPECT_FALSE (static_cast<bool> (midi[IDs::can_write_with_response]));
    EXPECT_TRUE (static_cast<bool> (midi[IDs::can_write_without_response]));
    EXPECT_EQ (midi.getPropertyName (0), IDs::uuid);
    EXPECT_EQ (midi.getPropertyName (1), IDs::can_write_with_response);
}

// A discovery replaces what the last one found; a failed one changes nothing and announces nothing.
TEST_F (AdapterTest, DiscoveringServicesAgainReplacesThemAndAFailureLeavesThemAlone)
{
    start();
    auto& peer = addController();
    CallbackLog log;
    auto node = discoverAndConnect (log);

    postCommandChild (node, IDs::DISCOVER_SERVICES);
    postCommandChild (node, IDs::DISCOVER_SERVICES);
    pump();
    EXPECT_EQ (node.getNumChildren(), 2);
    EXPECT_EQ (recorder.count ("+SERVICES_DISCOVERED"), 2);

    radio.injectFault (sim::Operation::gattServices,
                       sim::Fault::communication (ble::CommunicationStatus::unreachable));
    postCommandChild (node, IDs::DISCOVER_SERVICES);
    pump();
    EXPECT_EQ (node.getNumChildren(), 2);
    EXPECT_EQ (recorder.count ("+SERVICES_DISCOVERED"), 2);
    EXPECT_TRUE (logText().contains (" - Bluetooth: Error getting services: Unreachable\r\n"));

    // The services found last still serve characteristic discovery and writes.
    postCommandChild (node.getChild (0), IDs::DISCOVER_CHARACTERISTICS);
    pump();
    write (node, controllerCharacteristic, {1});
    pump();
    EXPECT_EQ (peer.getWrites().size(), 1u);
}

TEST_F (AdapterTest, NotificationsAndIndicationsAreEnabledAndDelivered)
{
    start();
    auto& peer = addController();
    peer.addService (dfuService,
                     {{juce::Uuid ("8ec90001-f315-4f60-9fb8-838830daea50"),
                       ble::CharacteristicProperties::write | ble::CharacteristicProperties::indicate}});
    CallbackLog log;
    auto node = connectAndSetUp (log);
    EXPECT_EQ (recorder.count ("+NOTIFICATIONS_ARE_ENABLED"), 2);
    EXPECT_EQ (peer.getClientConfiguration (controllerCharacteristic), ble::ClientConfiguration::notify);

    postCommandChild (node.getChild (2), IDs::DISCOVER_CHARACTERISTICS);
    pump();
    postCommandChild (node.getChild (2).getChild (0), IDs::ENABLE_INDICATIONS);
    pump();
    EXPECT_EQ (peer.getClientConfiguration (juce::Uuid ("8ec90001-f315-4f60-9fb8-838830daea50")),
               ble::ClientConfiguration::indicate);
    EXPECT_EQ (recorder.count ("+NOTIFICATIONS_ARE_ENABLED"), 3);

    const auto value = bytes ({1, 2, 3, 4, 5, 6, 7});
    peer.notifyInPieces (controllerCharacteristic, value, {1, 4});
    peer.notify (midiCharacteristic, bytes ({0x80, 0x80, 0xf0}));
    pump();

    ASSERT_EQ (log.data.size(), 4u);
    EXPECT_EQ (log.data[0].second, bytes ({1}));
    EXPECT_EQ (log.data[1].second, bytes ({2, 3, 4}));
    EXPECT_EQ (log.data[2].second, bytes ({5, 6, 7}));
    EXPECT_EQ (log.data[0].first, controllerCharacteristic);
    EXPECT_EQ (log.data[3].first, midiCharacteristic);
}

TEST_F (ConnectedAdapterTest, EnablingNotificationsTwiceDeliversEachValueOnce)
{

    postCommandChild (findCharacteristic (node, controllerCharacteristic), IDs::ENABLE_NOTIFICATIONS);
    pump();
    peer.notify (controllerCharacteristic, bytes ({9}));
    pump();

    EXPECT_EQ (log.data.size(), 1u);
}

TEST_F (ConnectedAdapterTest, APeerThatDisconnectsLosesItsNodeAndItsRecord)
{
    recorder.events.clear();

    peer.disconnect();
    peer.notify (controllerCharacteristic, bytes ({1}));
    pump();

    EXPECT_FALSE (static_cast<bool> (node[IDs::is_connected]));
    EXPECT_FALSE (node.getParent().isValid());
    EXPECT_EQ (recorder.events, (std::vector<juce::String>{"is_connected", "-BLUETOOTH_DEVICE"}));
    EXPECT_TRUE (logText().contains ("Connection status changed: Yuvo (0f-0e-0d-0c-0b-0a), false\r\n"));

    // The link comes back when the peer does: nothing of the old record is in the way.
    peer.clearWrites();
    CallbackLog second;
    auto again = connectAndSetUp (second);
    write (again, controllerCharacteristic, {1});
    pump();
    EXPECT_EQ (peer.getWrites().size(), 1u);
    EXPECT_TRUE (log.data.empty());
    EXPECT_EQ (second.writesDone.size(), 1u);
}

TEST_F (ConnectedAdapterTest, DisconnectReleasesTheDeviceAndRemovesItsNode)
{

    adapter->disconnect (node);
    EXPECT_FALSE (node.getParent().isValid());
    pump();
    EXPECT_FALSE (peer.isConnected());

    write (node, controllerCharacteristic, {1});
    pump();
    EXPECT_TRUE (peer.getWrites().empty());

    // A device tree without a record leaves the tree as it is.
    auto stranger = discover (controllerAddress);
    const auto children = adapter->state.getNumChildren();
    adapter->disconnect (stranger);
    adapter->disconnect ({});
    EXPECT_EQ (adapter->state.getNumChildren(), children);
}

TEST_F (AdapterTest, TheFirstOfTwoConnectsKeepsItsCallbacks)
{
    start();
    auto& peer = addController();
    auto node = discover();
    CallbackLog first;
    CallbackLog second;
    adapter->connect (node, first.callbacks());
    adapter->connect (node, second.callbacks());
    pump();
    setUpNotifications (node);

    peer.notify (controllerCharacteristic, bytes ({7}));
    pump();
    EXPECT_EQ (first.data.size(), 1u);
    EXPECT_TRUE (second.data.empty());
}

TEST_F (AdapterTest, ADisconnectWhileConnectingLeavesNoRecord)
{
    start();
    auto& peer = addController();
    auto node = discover();
    CallbackLog log;
    adapter->connect (node, log.callbacks());
    adapter->disconnect (node);
    pump();

    EXPECT_FALSE (peer.isConnected());
    postCommandChild (node, IDs::DISCOVER_SERVICES);
    pump();
    EXPECT_EQ (node.getNumChildren(), 0);

    CallbackLog again;
    EXPECT_TRUE (connectAndSetUp (again).getNumChildren() > 0);
}

TEST_F (AdapterTest, ACommandForAnUnknownTargetDoesNothing)
{
    start();
    addController();
    auto node = discover();

    postCommandChild (node, IDs::DISCOVER_SERVICES);
    juce::ValueTree orphan (IDs::SERVICE);
    postCommandChild (orphan, IDs::DISCOVER_CHARACTERISTICS);
    juce::ValueTree service (IDs::SERVICE);
    service.setProperty (IDs::uuid, controllerService.toDashedString(), nullptr);
    node.appendChild (service, nullptr);
    postCommandChild (service, IDs::DISCOVER_CHARACTERISTICS);
    pump();

    EXPECT_EQ (recorder.count ("+SERVICES_DISCOVERED"), 0);
    EXPECT_EQ (service.getNumChildren(), 0);
}

namespace
{
struct ConnectFault
{
    const char* name;
    sim::Operation operation;
    sim::Fault fault;
    juce::String expectedLog;
};
} // namespace

// Each fault costs one attempt; the adapter keeps going and the next attempt sets the device up.
TEST_F (AdapterTest, EveryConnectionFaultLeavesTheAdapterUsable)
{
    using sim::Fault;
    using sim::Operation;
    const std::vector<ConnectFault> cases{
        {"device not found", Operation::deviceFromAddress, Fault::asyncError(),
         "Bluetooth: Device not found: 0f-0e-0d-0c-0b-0a"},
        {"device never found", Operation::deviceFromAddress, Fault::neverCompletes(), {}},
        {"session fails", Operation::gattSession, Fault::asyncError(),
         "Bluetooth: Could not open GATT session: 0f-0e-0d-0c-0b-0a"},
        {"services fail", Operation::gattServices, Fault::asyncError(),
         "Bluetooth: GetGattServicesAsync failed: Error"},
        {"services never come", Operation::gattServices, Fault::neverCompletes(), {}},
        {"access fails", Operation::requestAccess, Fault::asyncError(),
         "Bluetooth: RequestAccessAsync failed: Error"},
        {"characteristics fail", Operation::getCharacteristics, Fault::asyncError(),
         "Bluetooth: GetCharacteristicsAsync failed: Error"},
        {"characteristics refused", Operation::getCharacteristics,
         Fault::communication (ble::CommunicationStatus::protocolError, 3),
         "Bluetooth: Error getting characteristics: ProtocolError"},
        {"notifications refused", Operation::writeClientConfiguration,
         Fault::communication (ble::CommunicationStatus::accessDenied),
         "Error enabling notifications: AccessDenied"},
        {"notification result lost", Operation::writeClientConfiguration, Fault::neverCompletes(), {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ble::ManualClock caseClock;
        ble::ManualExecutor caseExecutor (caseClock);
        sim::SimulatedBluetooth caseRadio (caseExecutor);
        TreeRecorder caseRecorder;
        auto caseAdapter = std::make_unique<BleAdapter> (&caseRecorder, caseRadio, caseExecutor, caseClock);
        caseExecutor.runPending();

        std::swap (adapter, caseAdapter);
        auto& peer = caseRadio.addPeer (controllerAddress, "Yuvo");
        peer.setAdvertisedServices ({midiService});
        peer.addService (controllerService,
                         {{controllerCharacteristic,
                           ble::CharacteristicProperties::write | ble::CharacteristicProperties::notify}});

        const auto setUp = [&] (CallbackLog& log)
        {
            adapter->scan (true, {midiService});
            caseExecutor.runPending();
            caseRadio.advertise (controllerAddress);
            caseExecutor.runPending();
            auto node = findNode (controllerAddress);
            adapter->connect (node, log.callbacks());
            caseExecutor.runPending();
            postCommandChild (node, IDs::DISCOVER_SERVICES);
            caseExecutor.runPending();
            if (node.getNumChildren() > 0)
                postCommandChild (node.getChild (0), IDs::DISCOVER_CHARACTERISTICS);
            caseExecutor.runPending();
            postCommandChild (findCharacteristic (node, controllerCharacteristic), IDs::ENABLE_NOTIFICATIONS);
            caseExecutor.runPending();
            return node;
        };

        caseRadio.injectFault (c.operation, c.fault);
        CallbackLog failed;
        auto node = setUp (failed);
        if (c.expectedLog.isNotEmpty())
        {
            EXPECT_TRUE (logText().contains (" - " + c.expectedLog + "\r\n"));
        }
        if (c.operation == Operation::getCharacteristics && c.fault.kind == Fault::Kind::communicationError)
        {
            EXPECT_TRUE (logText().contains (" - Protocol error: 3\r\n"));
        }
        if (c.operation == Operation::writeClientConfiguration && c.fault.kind == Fault::Kind::neverCompletes)
        {
            // The value was taken: notifications flow although the result never came.
            peer.notify (controllerCharacteristic, bytes ({1}));
            caseExecutor.runPending();
            EXPECT_EQ (failed.data.size(), 1u);
        }
        EXPECT_EQ (caseRecorder.count ("+NOTIFICATIONS_ARE_ENABLED"), 0);

        // Start again as the owner would: drop the device, let it advertise, set it up anew.
        adapter->disconnect (node);
        caseExecutor.runPending();
        CallbackLog retried;
        node = setUp (retried);
        EXPECT_EQ (caseRecorder.count ("+NOTIFICATIONS_ARE_ENABLED"), 1);

        peer.notify (controllerCharacteristic, bytes ({2}));
        caseExecutor.runPending();
        EXPECT_EQ (retried.data.size(), 1u);
        EXPECT_TRUE (std::none_of (failed.data.begin(), failed.data.end(),
                                   [] (const auto& entry) { return entry.second == bytes ({2}); }));

        std::swap (adapter, caseAdapter);
        caseAdapter.reset();
    }
}

TEST_F (AdapterTest, ACharacteristicDiscoveryWithAccessDeniedStillAsksForCharacteristics)
{
    start();
    addController();
    CallbackLog log;
    auto node = discoverAndConnect (log);
    postCommandChild (node, IDs::DISCOVER_SERVICES);
    pump();

    radio.injectFault (sim::Operation::requestAccess,
                       sim::Fault::communication (ble::CommunicationStatus::accessDenied));
    postCommandChild (node.getChild (0), IDs::DISCOVER_CHARACTERISTICS);
    pump();
    EXPECT_EQ (node.getChild (0).getNumChildren(), 1);
}

TEST_F (AdapterTest, ANodeRemovedByTheSystemTakesItsRecordWithIt)
{
    start();
    auto& peer = addController();
    peer.setPaired (true);
    CallbackLog log;
    auto node = connectAndSetUp (log);

    radio.unpair (controllerAddress);
    pump();
    EXPECT_FALSE (node.getParent().isValid());
    EXPECT_FALSE (peer.isConnected());

    write (node, controllerCharacteristic, {1});
    peer.notify (controllerCharacteristic, bytes ({1}));
    pump();
    EXPECT_TRUE (peer.getWrites().empty());
    EXPECT_TRUE (log.data.empty());
}

TEST_F (ConnectedAdapterTest, NoHandlerRunsAfterTheAdapterIsGone)
{

    write (node, controllerCharacteristic, {1});
    peer.notify (controllerCharacteristic, bytes ({1}));
    peer.setMaxPduSize (50);
    postCommandChild (node, IDs::DISCOVER_SERVICES);
    adapter.reset();
    clock.advance (BleAdapter::writeTimeoutMs);
    pump();

    EXPECT_TRUE (log.data.empty());
    EXPECT_TRUE (log.writesDone.empty());
    EXPECT_EQ (executor.getNumWaiting(), 0);
}

namespace
{
// The simulated radio, except that GATT session results wait until the test releases them.
class HeldSessions final : public ble::Backend
{
public:
    explicit HeldSessions (sim::SimulatedBluetooth& radioToUse)
        : radio (radioToUse)
    {
    }

    void releaseNext()
    {
        auto next = std::move (held.front());
        held.erase (held.begin());
        next();
    }

    std::size_t getNumHeld() const { return held.size(); }

    void findAdapters (ble::Completion<int> completion) override
    {
        radio.findAdapters (std::move (completion));
    }
    void getDefaultAdapter (ble::Completion<std::shared_ptr<ble::Adapter>> completion) override
    {
        radio.getDefaultAdapter (std::move (completion));
    }
    std::unique_ptr<ble::AdvertisementWatcher> createAdvertisementWatcher() override
    {
        return radio.createAdvertisementWatcher();
    }
    std::unique_ptr<ble::DeviceWatcher> createPairedDeviceWatcher() override
    {
        return radio.createPairedDeviceWatcher();
    }
    void deviceFromAddress (ble::Address address,
                            ble::Completion<std::shared_ptr<ble::Device>> completion) override
    {
        radio.deviceFromAddress (address, std::move (completion));
    }
    void deviceFromId (const juce::String& deviceId,
                       ble::Completion<std::shared_ptr<ble::Device>> completion) override
    {
        radio.deviceFromId (deviceId, std::move (completion));
    }
    void sessionFromDeviceId (const juce::String& deviceId,
                              ble::Completion<std::shared_ptr<ble::GattSession>> completion) override
    {
        radio.sessionFromDeviceId (
            deviceId, [this, completion = std::move (completion)] (ble::AsyncStatus status,
                                                                   std::shared_ptr<ble::GattSession> session)
            { held.push_back ([completion, status, session] { completion (status, session); }); });
    }

private:
    sim::SimulatedBluetooth& radio;
    std::vector<std::function<void()>> held;
};
} // namespace

// A session that was asked for by an earlier connection of the same address answers late: it must
// neither drop nor feed the connection that followed.
TEST_F (AdapterTest, ALateSessionOfAnEarlierConnectionLeavesTheNextOneAlone)
{
    HeldSessions sessions (radio);
    adapter = std::make_unique<BleAdapter> (&recorder, sessions, executor, clock);
    pump();
    auto& peer = addController();

    CallbackLog first;
    auto firstNode = discover();
    radio.injectFault (sim::Operation::gattSession, sim::Fault::asyncError());
    adapter->connect (firstNode, first.callbacks());
    pump();
    adapter->disconnect (firstNode);

    CallbackLog second;
    auto secondNode = discoverAndConnect (second);
    ASSERT_EQ (sessions.getNumHeld(), 2u);
    sessions.releaseNext();
    sessions.releaseNext();
    pump();

    EXPECT_EQ (secondNode.getParent(), adapter->state);
    EXPECT_EQ (BleAdapter::getMaxPdu (secondNode), 244);
    EXPECT_TRUE (static_cast<bool> (secondNode[IDs::is_connected]));

    setUpNotifications (secondNode);
    write (secondNode, controllerCharacteristic, {1});
    peer.notify (controllerCharacteristic, bytes ({2}));
    pump();
    EXPECT_EQ (peer.getWrites().size(), 1u);
    EXPECT_EQ (second.data.size(), 1u);
    EXPECT_TRUE (first.data.empty());
}

namespace
{
// Runs an action once, when the first child of a type is added anywhere in the tree.
struct ActOnFirstChild : juce::ValueTree::Listener
{
    ActOnFirstChild (juce::Identifier typeToWatch, std::function<void()> actionToRun)
        : type (typeToWatch)
        , action (std::move (actionToRun))
    {
    }

    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree& child) override
    {
        if (child.hasType (type) && action)
            std::exchange (action, {})();
    }

    juce::Identifier type;
    std::function<void()> action;
};
} // namespace

// A listener that drops the device on the first discovered child stops the discovery there.
TEST_F (AdapterTest, AListenerMayDisconnectWhileDiscoveryFillsTheNode)
{
    start();
    auto& peer = addController();
    peer.addService (dfuService, {{juce::Uuid ("8ec90001-f315-4f60-9fb8-838830daea50"), 0},
                                  {juce::Uuid ("8ec90002-f315-4f60-9fb8-838830daea50"), 0}});

    for (const auto& type : {IDs::SERVICE, IDs::CHARACTERISTIC})
    {
        SCOPED_TRACE (type.toString());
        CallbackLog log;
        auto node = discoverAndConnect (log);
        ActOnFirstChild dropper (type, [&] { adapter->disconnect (node); });

        if (type == IDs::SERVICE)
        {
            adapter->state.addListener (&dropper);
            postCommandChild (node, IDs::DISCOVER_SERVICES);
            pump();
            EXPECT_EQ (node.getNumChildren(), 1);
        }
        else
        {
            postCommandChild (node, IDs::DISCOVER_SERVICES);
            pump();
            adapter->state.addListener (&dropper);
            postCommandChild (node.getChild (2), IDs::DISCOVER_CHARACTERISTICS);
            pump();
            EXPECT_EQ (node.getChild (2).getNumChildren(), 1);
        }

        adapter->state.removeListener (&dropper);
        EXPECT_FALSE (node.getParent().isValid());
        pump();
        EXPECT_FALSE (peer.isConnected());
    }
}

// The owner may give up on a device as soon as it learns its maximum write size.
TEST_F (AdapterTest, AListenerMayDisconnectWhenTheMaximumPduArrives)
{
    start();
    auto& peer = addController();
    auto node = discover();

    struct DropOnMaxPdu : juce::ValueTree::Listener
    {
        explicit DropOnMaxPdu (BleAdapter& adapterToUse)
            : adapter (adapterToUse)
        {
        }

        void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override
        {
            if (property == IDs::max_pdu_size)
                adapter.disconnect (tree);
        }

        BleAdapter& adapter;
    } dropper (*adapter);

    adapter->state.addListener (&dropper);
    CallbackLog log;
    adapter->connect (node, log.callbacks());
    pump();
    adapter->state.removeListener (&dropper);

    EXPECT_FALSE (node.getParent().isValid());
    EXPECT_FALSE (peer.isConnected());
    peer.setMaxPduSize (100);
    pump();
    EXPECT_EQ (BleAdapter::getMaxPdu (node), 244);
}
