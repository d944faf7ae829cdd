#pragma once

#include "core/IdentifiersBluetooth.h"
#include "core/Log.h"
#include "core/TreeHelpers.h"
#include "link/BleAdapter.h"
#include "platform/ble/Clock.h"
#include "platform/ble/Executor.h"
#include "sim/SimulatedBluetooth.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

namespace adapter_test
{
const juce::Uuid controllerService ("65e9296c-8dfb-11ea-bc55-0242ac130003");
const juce::Uuid controllerCharacteristic ("65e92bb0-8dfb-11ea-bc55-0242ac130003");
const juce::Uuid midiService ("03b80e5a-ede8-4b33-a751-6ce34ec4c700");
const juce::Uuid midiCharacteristic ("7772e5db-3868-4112-a1a9-f2669d106bf3");
const juce::Uuid dfuService ("0000fe59-0000-1000-8000-00805f9b34fb");

constexpr ble::Address controllerAddress = 0x0a0b0c0d0e0f;
constexpr ble::Address otherAddress = 0x112233445566;

inline juce::ValueTree findCharacteristic (const juce::ValueTree& node, const juce::Uuid& uuid)
{
    for (const auto& service : node)
        if (auto found = service.getChildWithProperty (IDs::uuid, uuid.toDashedString()); found.isValid())
            return found;
    return {};
}

// Every change of the adapter tree, in order: "+TYPE", "-TYPE" and "property".
struct TreeRecorder : juce::ValueTree::Listener
{
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree& child) override
    {
        events.push_back ("+" + child.getType().toString());
    }

    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree& child, int) override
    {
        events.push_back ("-" + child.getType().toString());
    }

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property) override
    {
        events.push_back (property.toString());
    }

    int count (const juce::String& event) const
    {
        return static_cast<int> (std::count (events.begin(), events.end(), event));
    }

    std::vector<juce::String> events;
};

// What a device's callbacks received. Notifications may arrive on the backend's own thread: read
// them through received() while they may still come.
struct CallbackLog
{
    using Data = std::vector<std::pair<juce::Uuid, std::vector<std::uint8_t>>>;

    BleDevice::Callbacks callbacks()
    {
        return {[this] (const juce::Uuid& uuid, gsl::span<const std::byte> bytes)
                {
                    const auto* first = reinterpret_cast<const std::uint8_t*> (bytes.data());
                    const std::lock_guard<std::mutex> guard (dataLock);
                    data.push_back ({uuid, std::vector<std::uint8_t> (first, first + bytes.size())});
                },
                [this] (const juce::Uuid& uuid, bool success) {
                    writesDone.push_back ({uuid, success});
                }};
    }

    Data received() const
    {
        const std::lock_guard<std::mutex> guard (dataLock);
        return data;
    }

    mutable std::mutex dataLock;
    Data data;
    std::vector<std::pair<juce::Uuid, bool>> writesDone;
};

// The adapter on the simulated radio, driven by a manual executor and clock.
class AdapterTest : public testing::Test
{
protected:
    ~AdapterTest() override
    {
        adapter.reset();
        juce::Logger::setCurrentLogger (nullptr);
    }

    void start()
    {
        adapter = std::make_unique<BleAdapter> (&recorder, radio, executor, clock);
        pump();
    }

    void pump() { executor.runPending(); }

    juce::String logText() const { return logger->getLogFile().loadFileAsString(); }

    juce::ValueTree findNode (ble::Address address) const
    {
        return adapter->state.getChildWithProperty (IDs::address, BleAdapter::addressToText (address));
    }

    int countNodes (ble::Address address) const
    {
        int count = 0;
        for (const auto& child : adapter->state)
            count += child[IDs::address].toString() == BleAdapter::addressToText (address) ? 1 : 0;
        return count;
    }

    // A controller with its own service and the BLE-MIDI service, advertising BLE-MIDI.
    sim::SimPeer& addController (ble::Address address = controllerAddress, const juce::String& name = "Yuvo")
    {
        namespace properties = ble::CharacteristicProperties;
        auto& peer = radio.addPeer (address, name);
        peer.setAdvertisedServices ({midiService});
        peer.addService (controllerService,
                         {{controllerCharacteristic,
                           properties::write | properties::writeWithoutResponse | properties::notify}});
        peer.addService (
            midiService,
            {{midiCharacteristic, properties::read | properties::writeWithoutResponse | properties::notify}});
        return peer;
    }

    // Scans, lets the peer advertise once the scan has started and returns its new node.
    juce::ValueTree discover (ble::Address address = controllerAddress)
    {
        adapter->scan (true, {midiService, dfuService});
        pump();
        radio.advertise (address);
        pump();
        return findNode (address);
    }

    // Discovers the peer and connects to it.
    juce::ValueTree discoverAndConnect (CallbackLog& log, ble::Address address = controllerAddress)
    {
        auto node = discover (address);
        adapter->connect (node, log.callbacks());
        pump();
        return node;
    }

    // Discovers services and characteristics of a connected node and enables notifications on both
    // characteristics.
    void setUpNotifications (const juce::ValueTree& node)
    {
        postCommandChild (node, IDs::DISCOVER_SERVICES);
        pump();
        for (const auto& service : node)
            postCommandChild (service, IDs::DISCOVER_CHARACTERISTICS);
        pump();
        postCommandChild (findCharacteristic (node, controllerCharacteristic), IDs::ENABLE_NOTIFICATIONS);
        postCommandChild (findCharacteristic (node, midiCharacteristic), IDs::ENABLE_NOTIFICATIONS);
        pump();
    }

    juce::ValueTree connectAndSetUp (CallbackLog& log, ble::Address address = controllerAddress)
    {
        auto node = discoverAndConnect (log, address);
        setUpNotifications (node);
        return node;
    }

    void write (const juce::ValueTree& node, const juce::Uuid& uuid, std::vector<std::uint8_t> bytes,
                bool withResponse = true)
    {
        BleAdapter::writeCharacteristic (
            node, *adapter, uuid, gsl::as_bytes (gsl::span<const std::uint8_t> (bytes.data(), bytes.size())),
            withResponse);
    }

    ble::ManualClock clock;
    ble::ManualExecutor executor{clock};
    sim::SimulatedBluetooth radio{executor};
    std::unique_ptr<juce::FileLogger> logger = createLogger();
    TreeRecorder recorder;
    std::unique_ptr<BleAdapter> adapter;
};

// A started adapter with one controller connected and set up.
class ConnectedAdapterTest : public AdapterTest
{
protected:
    ConnectedAdapterTest()
        : peer (startWithController())
        , node (connectAndSetUp (log))
    {
    }

    sim::SimPeer& startWithController()
    {
        start();
        return addController();
    }

    sim::SimPeer& peer;
    CallbackLog log;
    juce::ValueTree node;
};
} // namespace adapter_test
