// The adapter's scenarios on each backend: the simulated radio, and BlueZ as python-dbusmock plays it
// on a private bus.
#include "tests/link/AdapterFixture.h"
#include "tests/link/MockBluez.h"

#include "platform/ble/bluez/BluezBackend.h"

#include <chrono>
#include <thread>

using namespace adapter_test;

namespace
{
enum class BackendKind
{
    simulated,
    bluez
};

using Bytes = std::vector<std::uint8_t>;

// The far side of the backend: the system's adapter and the controllers in range.
class Peers
{
public:
    virtual ~Peers() = default;
    virtual ble::Backend& backend() = 0;
    // A controller with its own service and the BLE-MIDI service, advertising BLE-MIDI.
    virtual void addController (ble::Address address, int mtu) = 0;
    // A device that advertises no service of ours.
    virtual void addStranger (ble::Address address) = 0;
    virtual void advertise (ble::Address address, int rssi) = 0;
    virtual void setPowered (bool powered) = 0;
    virtual void notify (const juce::Uuid& characteristic, const Bytes& bytes) = 0;
    // (with response, bytes) of the writes the controller took.
    virtual std::vector<std::pair<bool, Bytes>> writes (const juce::Uuid& characteristic) = 0;
    // The next write meets the error BlueZ names so.
    virtual void failNextWrite (const juce::Uuid& characteristic, const std::string& error) = 0;
    virtual void hangNextWrite (const juce::Uuid& characteristic) = 0;
    virtual void remove (ble::Address address) = 0;
};

class SimulatedPeers final : public Peers
{
public:
    explicit SimulatedPeers (ble::Executor& executor)
        : radio (executor)
    {
    }

    ble::Backend& backend() override { return radio; }

    void addController (ble::Address address, int mtu) override
    {
        namespace properties = ble::CharacteristicProperties;
        auto& peer = radio.addPeer (address, "Yuvo");
        peer.setAdvertisedServices ({midiService});
        peer.addService (controllerService,
                         {{controllerCharacteristic,
                           properties::write | properties::writeWithoutResponse | properties::notify}});
        peer.addService (
            midiService,
            {{midiCharacteristic, properties::read | properties::writeWithoutResponse | properties::notify}});
        peer.setMaxPduSize (mtu);
    }

    void addStranger (ble::Address address) override { radio.addPeer (address, "Stranger"); }

    void advertise (ble::Address address, int rssi) override
    {
        auto* peer = radio.findPeer (address);
        ble::Advertisement advertisement;
        advertisement.address = address;
        advertisement.rawSignalStrength = static_cast<std::int16_t> (rssi);
        advertisement.localName = peer->getName();
        advertisement.serviceUuids = peer->getAdvertisedServices();
        radio.advertise (advertisement);
    }

    void setPowered (bool powered) override
    {
        radio.setRadioState (powered ? ble::RadioState::on : ble::RadioState::off);
    }

    void notify (const juce::Uuid& characteristic, const Bytes& bytes) override
    {
        radio.findPeer (controllerAddress)->notify (characteristic, bytes);
    }

    std::vector<std::pair<bool, Bytes>> writes (const juce::Uuid& characteristic) override
    {
        std::vector<std::pair<bool, Bytes>> result;
        for (const auto& write : radio.findPeer (controllerAddress)->getWrites())
            if (write.characteristic == characteristic)
                result.emplace_back (write.option == ble::WriteOption::withResponse, write.bytes);
        return result;
    }

    void failNextWrite (const juce::Uuid&, const std::string& error) override
    {
        radio.injectFault (sim::Operation::writeValue,
                           sim::Fault::communication (error == "org.bluez.Error.NotPermitted"
                                                          ? ble::CommunicationStatus::accessDenied
                                                          : ble::CommunicationStatus::protocolError));
    }

    void hangNextWrite (const juce::Uuid&) override
    {
        radio.injectFault (sim::Operation::writeValue, sim::Fault::neverCompletes());
    }

    void remove (ble::Address address) override { radio.findPeer (address)->setPresent (false); }

private:
    sim::SimulatedBluetooth radio;
};

class BluezPeers final : public Peers
{
public:
    BluezPeers (ble::Executor& executor, int callTimeoutMs)
    {
        bluez.addAdapter ("hci0");
        bluez.useScriptedMethods ("/org/bluez/hci0");
        backendInUse = ble::createBluezBackend (
            executor, {callTimeoutMs, [] (const juce::String& text) { logMessage (text); }});
    }

    ble::Backend& backend() override { return *backendInUse; }

    void addController (ble::Address address, int mtu) override
    {
        const auto device = bluez.addDevice (address, "Yuvo");
        bluez.useScriptedMethods (device);
        bluez.changeProperties (device, "org.bluez.Device1",
                                {{"UUIDs", sdbus::Variant (std::vector<std::string>{
                                               midiService.toDashedString().toStdString()})}});
        const auto own = bluez.addService (device, "service0010", controllerService);
        characteristics[controllerCharacteristic] = bluez.addCharacteristic (
            own, "char0011", controllerCharacteristic, {"write", "write-without-response", "notify"},
            static_cast<std::uint16_t> (mtu));
        const auto midi = bluez.addService (device, "service0020", midiService);
        characteristics[midiCharacteristic] = bluez.addCharacteristic (
            midi, "char0021", midiCharacteristic, {"read", "write-without-response", "notify"},
            static_cast<std::uint16_t> (mtu));
    }

    void addStranger (ble::Address address) override { bluez.addDevice (address, "Stranger"); }

    void advertise (ble::Address address, int rssi) override
    {
        bluez.changeProperties (MockBluez::devicePath (address), "org.bluez.Device1",
                                {{"RSSI", sdbus::Variant (static_cast<std::int16_t> (rssi))}});
    }

    void setPowered (bool powered) override
    {
        bluez.changeProperties ("/org/bluez/hci0", "org.bluez.Adapter1",
                                {{"Powered", sdbus::Variant (powered)}});
    }

    void notify (const juce::Uuid& characteristic, const Bytes& bytes) override
    {
        bluez.notify (characteristics.at (characteristic), bytes);
    }

    std::vector<std::pair<bool, Bytes>> writes (const juce::Uuid& characteristic) override
    {
        std::vector<std::pair<bool, Bytes>> result;
        for (const auto& [type, bytes] : bluez.getWrites (characteristics.at (characteristic)))
            result.emplace_back (type == "request", bytes);
        return result;
    }

    void failNextWrite (const juce::Uuid& characteristic, const std::string& error) override
    {
        bluez.scriptReply (characteristics.at (characteristic), "WriteValue", error);
    }

    void hangNextWrite (const juce::Uuid& characteristic) override
    {
        bluez.scriptReply (characteristics.at (characteristic), "WriteValue", "hang");
    }

    void remove (ble::Address address) override
    {
        bluez.removeWithChildren (MockBluez::devicePath (address));
    }

    MockBluez bluez;
    std::unique_ptr<ble::Backend> backendInUse;
    std::map<juce::Uuid, std::string> characteristics;
};

class AdapterOnBackend : public testing::TestWithParam<BackendKind>
{
protected:
    void SetUp() override { makePeers (30000); }

    void makePeers (int callTimeoutMs)
    {
        adapter.reset();
        peers.reset();
        if (GetParam() == BackendKind::simulated)
            peers = std::make_unique<SimulatedPeers> (executor);
        else
            peers = std::make_unique<BluezPeers> (executor, callTimeoutMs);
    }

    void TearDown() override
    {
        adapter.reset();
        peers.reset();
        executor.runPending();
        juce::Logger::setCurrentLogger (nullptr);
    }

    // Runs what the backend delivers until the condition holds; the bus answers in its own time.
    bool waitFor (const std::function<bool()>& condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
        for (;;)
        {
            executor.runPending();
            if (condition())
                return true;
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }

    void start()
    {
        adapter = std::make_unique<BleAdapter> (nullptr, peers->backend(), executor, clock);
        ASSERT_TRUE (waitFor ([this] { return static_cast<int> (adapter->state[IDs::status]) == 2; }));
    }

    juce::ValueTree findNode (ble::Address address) const
    {
        return adapter->state.getChildWithProperty (IDs::address, BleAdapter::addressToText (address));
    }

    void scan()
    {
        auto started = std::make_shared<std::optional<bool>>();
        adapter->scan (true, {midiService, dfuService}, [started] (bool ok) { *started = ok; });
        ASSERT_TRUE (waitFor ([started] { return started->has_value(); }));
        ASSERT_TRUE (started->value());
    }

    juce::ValueTree discover (ble::Address address = controllerAddress)
    {
        scan();
        peers->advertise (address, -60);
        EXPECT_TRUE (waitFor ([this, address] { return findNode (address).isValid(); }));
        return findNode (address);
    }

    // Connects, discovers both services with their characteristics and turns notifications on.
    juce::ValueTree connectAndSetUp (int mtu = 185)
    {
        peers->addController (controllerAddress, mtu);
        start();
        auto node = discover();
        adapter->connect (node, log.callbacks());
        EXPECT_TRUE (waitFor ([&] { return static_cast<bool> (node[IDs::is_connected]); }));

        postCommandChild (node, IDs::DISCOVER_SERVICES);
        EXPECT_TRUE (waitFor ([&] { return node.getNumChildren() == 2; }));
        for (const auto& service : node)
            postCommandChild (service, IDs::DISCOVER_CHARACTERISTICS);
        EXPECT_TRUE (waitFor (
            [&]
            {
                return findCharacteristic (node, controllerCharacteristic).isValid() &&
                       findCharacteristic (node, midiCharacteristic).isValid();
            }));

        // The adapter learns that notifications are on from a command child it adds and removes.
        TreeRecorder enabled;
        node.addListener (&enabled);
        postCommandChild (findCharacteristic (node, controllerCharacteristic), IDs::ENABLE_NOTIFICATIONS);
        postCommandChild (findCharacteristic (node, midiCharacteristic), IDs::ENABLE_NOTIFICATIONS);
        EXPECT_TRUE (waitFor ([&] { return enabled.count ("+NOTIFICATIONS_ARE_ENABLED") == 2; }));
        node.removeListener (&enabled);
        return node;
    }

    void write (const juce::ValueTree& node, Bytes bytes, bool withResponse = true)
    {
        BleAdapter::writeCharacteristic (node, *adapter, controllerCharacteristic,
                                         gsl::as_bytes (gsl::span<const std::uint8_t> (bytes)), withResponse);
    }

    juce::String logText() const { return logger->getLogFile().loadFileAsString(); }

    ble::ManualClock clock;
    ble::ManualExecutor executor{clock};
    std::unique_ptr<juce::FileLogger> logger = createLogger();
    std::unique_ptr<Peers> peers;
    std::unique_ptr<BleAdapter> adapter;
    CallbackLog log;
};

TEST_P (AdapterOnBackend, ReportsThePoweredAdapterAndItsPowerGoingOff)
{
    start();
    peers->setPowered (false);
    EXPECT_TRUE (waitFor ([this] { return static_cast<int> (adapter->state[IDs::status]) == 1; }));
    peers->setPowered (true);
    EXPECT_TRUE (waitFor ([this] { return static_cast<int> (adapter->state[IDs::status]) == 2; }));
}

TEST_P (AdapterOnBackend, AFilteredScanShowsTheControllerAndFollowsItsSignal)
{
    peers->addStranger (otherAddress);
    peers->addController (controllerAddress, 185);
    start();
    scan();

    // Told in this order, the stranger is heard before the controller appears.
    peers->advertise (otherAddress, -50);
    peers->advertise (controllerAddress, -70);
    ASSERT_TRUE (waitFor ([this] { return findNode (controllerAddress).isValid(); }));
    EXPECT_FALSE (findNode (otherAddress).isValid());
    EXPECT_EQ (findNode (controllerAddress)[IDs::name].toString(), "Yuvo");

    peers->advertise (controllerAddress, -42);
    EXPECT_TRUE (
        waitFor ([this] { return static_cast<int> (findNode (controllerAddress)[IDs::rssi]) == -42; }));
}

TEST_P (AdapterOnBackend, ConnectsAndDeliversNotificationsWithTheMaximumPdu)
{
    auto node = connectAndSetUp (185);
    EXPECT_EQ (BleAdapter::getMaxPdu (node), 182);

    const auto controller = findCharacteristic (node, controllerCharacteristic);
    EXPECT_TRUE (static_cast<bool> (controller[IDs::can_write_with_response]));
    EXPECT_TRUE (static_cast<bool> (controller[IDs::can_write_without_response]));
    EXPECT_FALSE (
        static_cast<bool> (findCharacteristic (node, midiCharacteristic)[IDs::can_write_with_response]));

    peers->notify (controllerCharacteristic, {1, 2, 3});
    peers->notify (midiCharacteristic, {0x80, 0x80, 0x90, 60, 100});
    ASSERT_TRUE (waitFor ([this] { return log.received().size() == 2; }));
    const auto received = log.received();
    EXPECT_EQ (received[0], std::make_pair (controllerCharacteristic, Bytes{1, 2, 3}));
    EXPECT_EQ (received[1], std::make_pair (midiCharacteristic, Bytes{0x80, 0x80, 0x90, 60, 100}));
}

TEST_P (AdapterOnBackend, WritesWithAndWithoutResponseArriveInOrder)
{
    auto node = connectAndSetUp();
    write (node, {1});
    write (node, {2}, false);
    write (node, {3});

    ASSERT_TRUE (waitFor (
        [&] { return log.writesDone.size() == 2 && peers->writes (controllerCharacteristic).size() == 3; }));
    EXPECT_EQ (peers->writes (controllerCharacteristic),
               (std::vector<std::pair<bool, Bytes>>{{true, {1}}, {false, {2}}, {true, {3}}}));
    EXPECT_EQ (log.writesDone, (std::vector<std::pair<juce::Uuid, bool>>{{controllerCharacteristic, true},
                                                                         {controllerCharacteristic, true}}));
}

TEST_P (AdapterOnBackend, AnErrorReplyFailsTheWriteAndTheQueueGoesOn)
{
    auto node = connectAndSetUp();
    const std::vector<std::string> errors{"org.bluez.Error.InProgress", "org.bluez.Error.NotPermitted",
                                          "org.bluez.Error.Failed"};
    for (const auto& error : errors)
    {
        SCOPED_TRACE (error);
        log.writesDone.clear();
        peers->failNextWrite (controllerCharacteristic, error);
        write (node, {9});
        write (node, {10});
        ASSERT_TRUE (waitFor ([&] { return log.writesDone.size() == 2; }));
        EXPECT_FALSE (log.writesDone[0].second);
        EXPECT_TRUE (log.writesDone[1].second);
        if (GetParam() == BackendKind::bluez)
        {
            EXPECT_TRUE (logText().contains (error));
        }
    }
}

TEST_P (AdapterOnBackend, AWriteThatNeverAnswersTimesOutAndTheNextOneGoes)
{
    auto node = connectAndSetUp();
    peers->hangNextWrite (controllerCharacteristic);
    write (node, {1});
    write (node, {2});
    executor.runPending();

    clock.advance (BleAdapter::writeTimeoutMs + 1);
    ASSERT_TRUE (waitFor ([&] { return log.writesDone.size() == 2; }));
    EXPECT_FALSE (log.writesDone[0].second);
    EXPECT_TRUE (log.writesDone[1].second);
    EXPECT_TRUE (logText().contains ("Bluetooth: Write timed out"));
}

TEST_P (AdapterOnBackend, DisconnectRemovesTheNodeAndNothingIsDeliveredAfter)
{
    auto node = connectAndSetUp();
    adapter->disconnect (node);
    EXPECT_FALSE (node.getParent().isValid());

    write (node, {1});
    peers->notify (controllerCharacteristic, {1});
    executor.runPending();
    // Long enough for the bus to have delivered it.
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    EXPECT_TRUE (log.received().empty());
    EXPECT_TRUE (log.writesDone.empty());
}

TEST_P (AdapterOnBackend, ADeviceRemovedMidOperationLosesItsNodeAndItsWrites)
{
    auto node = connectAndSetUp();
    peers->hangNextWrite (controllerCharacteristic);
    write (node, {1});
    executor.runPending();

    peers->remove (controllerAddress);
    ASSERT_TRUE (waitFor ([&] { return !node.getParent().isValid(); }));

    // The write that hung is never reported a success, nor again when its time-out comes: the device
    // and its queue are gone.
    const auto reported = log.writesDone;
    clock.advance (BleAdapter::writeTimeoutMs + 1);
    executor.runPending();
    EXPECT_EQ (log.writesDone, reported);
    for (const auto& [uuid, succeeded] : reported)
        EXPECT_FALSE (succeeded);
}

INSTANTIATE_TEST_SUITE_P (Backends, AdapterOnBackend,
                          testing::Values (BackendKind::simulated, BackendKind::bluez),
                          [] (const auto& info)
                          { return info.param == BackendKind::simulated ? "Simulated" : "Bluez"; });

// What only the D-Bus backend has: calls that time out on the bus and errors named by BlueZ.
class BluezOnly : public AdapterOnBackend
{
};

TEST_P (BluezOnly, ACallThatNeverAnswersFailsWhenTheBusGivesUp)
{
    makePeers (300);
    auto node = connectAndSetUp();
    peers->hangNextWrite (controllerCharacteristic);
    write (node, {1});

    // No step of the adapter's clock: the bus's own time-out ends the call.
    ASSERT_TRUE (waitFor ([&] { return log.writesDone.size() == 1; }));
    EXPECT_FALSE (log.writesDone[0].second);
    EXPECT_TRUE (logText().contains ("WriteValue on /org/bluez/hci0/dev_0A_0B_0C_0D_0E_0F"));
}

TEST_P (BluezOnly, ARefusedDiscoveryIsRetriedUntilItStarts)
{
    peers->addController (controllerAddress, 185);
    start();
    auto& bluez = dynamic_cast<BluezPeers&> (*peers).bluez;
    bluez.scriptReply ("/org/bluez/hci0", "StartDiscovery", "org.bluez.Error.InProgress");

    auto started = std::make_shared<std::optional<bool>>();
    adapter->scan (true, {midiService}, [started] (bool ok) { *started = ok; });
    ASSERT_TRUE (waitFor ([this] { return logText().contains ("org.bluez.Error.InProgress"); }));
    // The retry waits on the adapter's clock, well within the time the start may take.
    clock.advance (100);
    ASSERT_TRUE (waitFor ([started] { return started->has_value(); }));
    EXPECT_TRUE (started->value());
}

TEST_P (BluezOnly, APairedConnectedControllerIsListedWithoutAScan)
{
    peers->addController (controllerAddress, 185);
    auto& bluez = dynamic_cast<BluezPeers&> (*peers).bluez;
    bluez.pairDevice (controllerAddress);
    bluez.changeProperties (MockBluez::devicePath (controllerAddress), "org.bluez.Device1",
                            {{"Connected", sdbus::Variant (true)}});
    start();
    scan();
    EXPECT_TRUE (waitFor ([this] { return findNode (controllerAddress).isValid(); }));
}

// A scan starts with the devices BlueZ heard before it, as a fresh scan would hear them again.
TEST_P (BluezOnly, DevicesHeardBeforeTheScanAreListedWhenItStarts)
{
    peers->addController (controllerAddress, 185);
    peers->advertise (controllerAddress, -55);
    start();
    scan();
    ASSERT_TRUE (waitFor ([this] { return findNode (controllerAddress).isValid(); }));
    EXPECT_EQ (static_cast<int> (findNode (controllerAddress)[IDs::rssi]), -55);
}

// Another client subscribed to the BLE-MIDI characteristic (BlueZ's own MIDI driver does so) gets the
// notifications too, and its leaving ends none of the program's: each arrives once, in order.
TEST_P (BluezOnly, ASecondSubscriberOnTheCharacteristicTakesNothingFromTheProgram)
{
    auto node = connectAndSetUp();
    auto other = sdbus::createSystemBusConnection();
    auto characteristic = sdbus::createProxy (
        *other, "org.bluez", dynamic_cast<BluezPeers&> (*peers).characteristics.at (midiCharacteristic));
    characteristic->callMethod ("StartNotify").onInterface ("org.bluez.GattCharacteristic1");

    std::vector<std::pair<juce::Uuid, Bytes>> expected;
    const auto notify = [&] (std::uint8_t note)
    {
        const Bytes packet{0x80, 0x80, 0x90, note, 100};
        peers->notify (midiCharacteristic, packet);
        expected.emplace_back (midiCharacteristic, packet);
    };

    notify (60);
    notify (61);
    characteristic->callMethod ("StopNotify").onInterface ("org.bluez.GattCharacteristic1");
    characteristic.reset();
    other.reset();
    notify (62);

    ASSERT_TRUE (waitFor ([&] { return log.received().size() >= expected.size(); }));
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    executor.runPending();
    EXPECT_EQ (log.received(), expected);
    EXPECT_TRUE (static_cast<bool> (node[IDs::is_connected]));
}

INSTANTIATE_TEST_SUITE_P (Backends, BluezOnly, testing::Values (BackendKind::bluez),
                          [] (const auto&) { return "Bluez"; });
} // namespace
