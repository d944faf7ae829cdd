#include "link/DeviceConnection.h"
#include "link/BleTransport.h"
#include "tests/link/AdapterFixture.h"

#include <gtest/gtest.h>

namespace
{
using Bytes = std::vector<std::uint8_t>;
using Connection = fsm::device_connection<BleTransport>;
using adapter_test::controllerCharacteristic;
using adapter_test::controllerService;
using adapter_test::midiCharacteristic;
using adapter_test::midiService;

// A device-information record: firmware version, nine unused bytes, MAC address, serial number.
Bytes deviceInfo (std::uint8_t major, std::uint8_t minor, std::uint8_t patch, bool serialSet = true)
{
    Bytes record{major, minor, patch};
    record.resize (12, 0);
    record.insert (record.end(), {0xC0, 0xFF, 0xEE, 0x01, 0x02, 0x03});
    const std::string serial = "YV-7";
    record.insert (record.end(), serial.begin(), serial.end());
    record.resize (35, 0);

    if (!serialSet)
        record[19] = 0xFF;

    return record;
}

// Name, orientation, brightness 0.4, second float 0.05, an empty button command table.
Bytes settingsRecord (const std::string& name, std::uint8_t orientation)
{
    Bytes record (name.begin(), name.end());
    record.resize (17, 0);
    record.insert (record.end(), {orientation, 0xCD, 0xCC, 0xCC, 0x3E, 0xCD, 0xCC, 0x4C, 0x3D});
    record.resize (record.size() + 7, 0);
    return record;
}

// The machine over hand-made trees: a device node whose SERVICE and CHARACTERISTIC children the test
// adds, and listeners that hand every change to the machine at once, as the connection does. The
// bridges stay empty, so nothing is sent.
struct Harness : private juce::ValueTree::Listener
{
    Harness()
    {
        transport.address = "0f-0e-0d-0c-0b-0a";
        transport.device = juce::ValueTree (IDs::BLUETOOTH_DEVICE);
        transport.device.setProperty (IDs::address, transport.address, nullptr);
        model.setProperty (IDs::name, "Yuvo", nullptr);
        model.setProperty (IDs::address, transport.address, nullptr);
        transport.device.addListener (this);
        model.addListener (this);
        root.addListener (&rootRecorder);
        transport.device.addListener (&deviceRecorder);
        model.addListener (&modelRecorder);
    }

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override
    {
        machine.process_event (fsm::events::property_changed{tree, property});
    }

    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override
    {
        if (child.hasType (IDs::DISCOVER_CHARACTERISTICS) || child.hasType (IDs::ENABLE_NOTIFICATIONS))
            serviceCommands.push_back (parent[IDs::uuid].toString());

        machine.process_event (fsm::events::child_added{parent, child});
    }

    std::string state() const
    {
        const std::pair<bool, const char*> states[]{
            {machine.in_state<Connection::waiting_for_link>(), "waiting_for_link"},
            {machine.in_state<Connection::discovering_services>(), "discovering_services"},
            {machine.in_state<Connection::discovering_controller_characteristics>(),
             "discovering_controller_characteristics"},
            {machine.in_state<Connection::discovering_midi_characteristics>(),
             "discovering_midi_characteristics"},
            {machine.in_state<Connection::enabling_controller_notifications>(),
             "enabling_controller_notifications"},
            {machine.in_state<Connection::enabling_midi_notifications>(), "enabling_midi_notifications"},
            {machine.in_state<Connection::reading_device_info>(), "reading_device_info"},
            {machine.in_state<Connection::device_info_timed_out>(), "device_info_timed_out"},
            {machine.in_state<Connection::greeting_controller>(), "greeting_controller"},
            {machine.in_state<Connection::reading_settings>(), "reading_settings"},
            {machine.in_state<Connection::reading_yuvofront_slots>(), "reading_yuvofront_slots"},
            {machine.in_state<Connection::ready>(), "ready"},
        };

        for (const auto& [current, name] : states)
            if (current)
                return name;

        return "?";
    }

    // What the adapter reports.
    void linkUp() { transport.device.setProperty (IDs::is_connected, true, nullptr); }
    // A device the system had connected before the machine started listening.
    void connectedBefore()
    {
        transport.device.removeListener (this);
        linkUp();
        transport.device.addListener (this);
    }
    void addService (const juce::Uuid& uuid)
    {
        transport.device.appendChild (
            juce::ValueTree (IDs::SERVICE).setProperty (IDs::uuid, uuid.toDashedString(), nullptr), nullptr);
    }
    void servicesDiscovered() { postCommandChild (transport.device, IDs::SERVICES_DISCOVERED); }
    void addCharacteristic (const juce::Uuid& service, const juce::Uuid& uuid)
    {
        Connection::findService (transport.device, service)
            .appendChild (
                juce::ValueTree (IDs::CHARACTERISTIC).setProperty (IDs::uuid, uuid.toDashedString(), nullptr),
                nullptr);
    }
    void notificationsEnabled (const juce::Uuid& characteristic)
    {
        postCommandChild (Connection::findCharacteristic (transport.device, characteristic),
                          IDs::NOTIFICATIONS_ARE_ENABLED);
    }
    void respond (std::uint8_t id, const Bytes& payload = {})
    {
        const std::array<std::uint8_t, 4> header{1, id, static_cast<std::uint8_t> (payload.size()), 0};
        machine.process_event (fsm::events::response{header, payload});
    }

    // Link, the given services, their characteristics and notifications, in the adapter's order.
    void setUp (bool controller, bool midi)
    {
        linkUp();
        if (controller)
            addService (controllerService);
        if (midi)
            addService (midiService);
        servicesDiscovered();

        if (controller)
        {
            addCharacteristic (controllerService, controllerCharacteristic);
            notificationsEnabled (controllerCharacteristic);
        }

        if (midi)
        {
            addCharacteristic (midiService, midiCharacteristic);
            notificationsEnabled (midiCharacteristic);
        }
    }

    BleTransport transport;
    Connection::bridge_holder bridge;
    Connection::midi_bridge_holder midiBridge;
    juce::ValueTree root{IDs::KESTROVA};
    juce::ValueTree model{IDs::YUVO};
    Connection::trees trees{root, model};
    fsm::machine<Connection> machine{transport, bridge, midiBridge, trees};
    adapter_test::TreeRecorder rootRecorder;
    adapter_test::TreeRecorder deviceRecorder;
    adapter_test::TreeRecorder modelRecorder;
    // The "uuid" of the node each DISCOVER_CHARACTERISTICS and ENABLE_NOTIFICATIONS was posted on.
    std::vector<juce::String> serviceCommands;
};

class DeviceConnectionTest : public testing::Test
{
protected:
    ~DeviceConnectionTest() override { juce::Logger::setCurrentLogger (nullptr); }

    juce::String logText() const { return logger->getLogFile().loadFileAsString(); }

    std::unique_ptr<juce::FileLogger> logger = createLogger();
    Harness t;
};

// The rows, walked step by step: each step is what the adapter or the controller reports, followed by
// the state the machine must be in.
TEST_F (DeviceConnectionTest, WalksItsRows)
{
    using Step = std::pair<std::function<void (Harness&)>, std::string>;
    const auto both = [] (Harness& h) { h.setUp (true, true); };

    const struct
    {
        const char* name;
        std::vector<Step> steps;
    } paths[]{
        {"both services, one step at a time",
         {{[] (Harness& h) { h.model.setProperty (IDs::name, "Other", nullptr); }, "waiting_for_link"},
          {[] (Harness& h) { h.transport.device.setProperty (IDs::is_connected, false, nullptr); },
           "waiting_for_link"},
          {[] (Harness& h) { h.respond (3, deviceInfo (1, 7, 2)); }, "waiting_for_link"},
          {[] (Harness& h) { h.linkUp(); }, "discovering_services"},
          {[] (Harness& h) { h.addService (controllerService); }, "discovering_services"},
          {[] (Harness& h) { h.addService (midiService); }, "discovering_services"},
          {[] (Harness& h) { h.servicesDiscovered(); }, "discovering_controller_characteristics"},
          {[] (Harness& h) { h.addCharacteristic (controllerService, midiCharacteristic); },
           "discovering_controller_characteristics"},
          {[] (Harness& h) { h.addCharacteristic (controllerService, controllerCharacteristic); },
           "enabling_controller_notifications"},
          {[] (Harness& h) { h.notificationsEnabled (controllerCharacteristic); },
           "discovering_midi_characteristics"},
          {[] (Harness& h) { h.addCharacteristic (midiService, midiCharacteristic); },
           "enabling_midi_notifications"},
          {[] (Harness& h) { h.notificationsEnabled (midiCharacteristic); }, "reading_device_info"},
          {[] (Harness& h) { h.respond (5, {101}); }, "reading_device_info"},
          {[] (Harness& h) { h.respond (3, deviceInfo (1, 7, 2)); }, "greeting_controller"},
          {[] (Harness& h) { h.respond (5, {100}); }, "greeting_controller"},
          {[] (Harness& h) { h.respond (5); }, "greeting_controller"},
          {[] (Harness& h) { h.respond (114, settingsRecord ("Ring", 1)); }, "greeting_controller"},
          {[] (Harness& h) { h.respond (5, {101}); }, "reading_settings"},
          {[] (Harness& h) {
               h.respond (118, {0, 0, 1});
           },
           "reading_settings"},
          {[] (Harness& h) { h.respond (114, settingsRecord ("Ring", 1)); }, "reading_yuvofront_slots"},
          {[] (Harness& h) {
               h.respond (118, {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
           },
           "ready"},
          {[] (Harness& h) { h.respond (114, settingsRecord ("Ring", 1)); }, "ready"}}},
        {"only the controller service",
         {{[] (Harness& h) { h.setUp (true, false); }, "reading_device_info"}}},
        {"only the BLE-MIDI service", {{[] (Harness& h) { h.setUp (false, true); }, "reading_device_info"}}},
        {"neither service",
         {{[] (Harness& h)
           {
               h.linkUp();
               h.addService (adapter_test::dfuService);
               h.servicesDiscovered();
           },
           "discovering_services"}}},
        {"outdated firmware",
         {{both, "reading_device_info"},
          {[] (Harness& h) { h.respond (3, deviceInfo (1, 7, 1)); }, "ready"}}},
        {"device information that does not decode",
         {{both, "reading_device_info"},
          {[] (Harness& h) { h.respond (3, Bytes (34, 1)); }, "reading_device_info"}}},
        {"time-out while reading the device information",
         {{[] (Harness& h) { h.machine.process_event (fsm::events::connect_timeout{}); }, "waiting_for_link"},
          {both, "reading_device_info"},
          {[] (Harness& h) { h.machine.process_event (fsm::events::connect_timeout{}); },
           "device_info_timed_out"},
          {[] (Harness& h) { h.respond (3, deviceInfo (1, 7, 2)); }, "device_info_timed_out"}}},
        {"connected before the connection started",
         {{[] (Harness& h)
           {
               h.connectedBefore();
               h.transport.device.setProperty (IDs::max_pdu_size, 244, nullptr);
           },
           "discovering_services"}}},
        {"a maximum PDU reported before the link is up",
         {{[] (Harness& h) { h.transport.device.setProperty (IDs::max_pdu_size, 20, nullptr); },
           "waiting_for_link"},
          {[] (Harness& h) { h.linkUp(); }, "discovering_services"}}},
        {"settings that do not decode",
         {{both, "reading_device_info"},
          {[] (Harness& h) { h.respond (3, deviceInfo (2, 0, 0)); }, "greeting_controller"},
          {[] (Harness& h) { h.respond (5, {101}); }, "reading_settings"},
          {[] (Harness& h) {
               h.respond (114, {1, 2, 3});
           },
           "reading_yuvofront_slots"},
          {[] (Harness& h) { h.respond (118, {0}); }, "ready"}}},
    };

    for (const auto& path : paths)
    {
        SCOPED_TRACE (path.name);
        Harness harness;

        for (std::size_t i = 0; i < path.steps.size(); ++i)
        {
            SCOPED_TRACE (i);
            path.steps[i].first (harness);
            EXPECT_EQ (harness.state(), path.steps[i].second);
        }
    }
}

// What the actions post and write on the way: the adapter commands on the right nodes, the model's
// device information, settings and Yuvofront node, the announcement and the bank load.
TEST_F (DeviceConnectionTest, ActionsPostTheCommandsAndFillTheModel)
{
    t.setUp (true, true);
    // The recorder hears each change before the machine, so commands the machine posts in answer
    // come between the addition of a result child and its removal.
    EXPECT_EQ (t.deviceRecorder.events, (std::vector<juce::String>{"is_connected",
                                                                   "+DISCOVER_SERVICES",
                                                                   "-DISCOVER_SERVICES",
                                                                   "+SERVICE",
                                                                   "+SERVICE",
                                                                   "+SERVICES_DISCOVERED",
                                                                   "+DISCOVER_CHARACTERISTICS",
                                                                   "-DISCOVER_CHARACTERISTICS",
                                                                   "-SERVICES_DISCOVERED",
                                                                   "+CHARACTERISTIC",
                                                                   "+ENABLE_NOTIFICATIONS",
                                                                   "-ENABLE_NOTIFICATIONS",
                                                                   "+NOTIFICATIONS_ARE_ENABLED",
                                                                   "+DISCOVER_CHARACTERISTICS",
                                                                   "-DISCOVER_CHARACTERISTICS",
                                                                   "-NOTIFICATIONS_ARE_ENABLED",
                                                                   "+CHARACTERISTIC",
                                                                   "+ENABLE_NOTIFICATIONS",
                                                                   "-ENABLE_NOTIFICATIONS",
                                                                   "+NOTIFICATIONS_ARE_ENABLED",
                                                                   "-NOTIFICATIONS_ARE_ENABLED"}));
    // Each command on the node it concerns.
    EXPECT_EQ (t.serviceCommands, (std::vector<juce::String>{controllerService.toDashedString(),
                                                             controllerCharacteristic.toDashedString(),
                                                             midiService.toDashedString(),
                                                             midiCharacteristic.toDashedString()}));

    t.respond (3, deviceInfo (1, 8, 0));
    EXPECT_EQ (t.model[IDs::mac_address].toString(), "C0:FF:EE:01:02:03");
    EXPECT_EQ (t.model[IDs::serial_number].toString(), "YV-7");
    EXPECT_EQ (t.model[IDs::firmware_version].toString(), "v1.8.0");

    // The owner takes the model while NEW_DEVICE holds it.
    struct Owner : juce::ValueTree::Listener
    {
        void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree& child) override
        {
            if (child.hasType (IDs::NEW_DEVICE))
            {
                auto model = child.getChild (0);
                child.removeChild (model, nullptr);
                available.appendChild (model, nullptr);
            }
        }
        juce::ValueTree available{IDs::AVAILABLE_DEVICES};
    } owner;
    t.root.addListener (&owner);

    t.respond (5, {101});
    t.respond (114, settingsRecord ("Ring", 1));
    EXPECT_EQ (t.rootRecorder.count ("+NEW_DEVICE"), 1);
    EXPECT_EQ (t.rootRecorder.count ("-NEW_DEVICE"), 1);
    EXPECT_EQ (owner.available.getChild (0), t.model);
    EXPECT_EQ (t.model[IDs::name].toString(), "Ring");
    EXPECT_EQ (static_cast<int> (t.model[IDs::orientation]), 1);
    EXPECT_TRUE (
        logText().contains ("Received settings:\n  Name: Ring\n  Orientation:Right\n  Brightness: 0.4"));

    t.respond (118, {0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    const auto yuvofront = t.model.getChildWithName (IDs::YUVOFRONT);
    ASSERT_TRUE (yuvofront.isValid());
    EXPECT_TRUE (static_cast<bool> (yuvofront[IDs::active_by_default]));
    EXPECT_EQ (t.modelRecorder.count ("+LOAD_STANDALONE_BANK"), 1);
    EXPECT_EQ (t.modelRecorder.count ("-LOAD_STANDALONE_BANK"), 1);
    t.root.removeListener (&owner);
}

TEST_F (DeviceConnectionTest, OutdatedFirmwareIsAnnouncedForAnUpdate)
{
    const struct
    {
        juce::String version;
        bool outdated;
    } cases[]{{"v1.7.1", true},  {"v1.7.2", false},   {"v1.8.0", false},
              {"v2.0.0", false}, {"v1.7", true},      {"v0.255.255", true},
              {"", true},        {"vv1.10.0", false}, {"v1.7.258", false}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.version);
        EXPECT_EQ (DeviceSetUp::isFirmwareOutdated (c.version), c.outdated);

        Harness h;
        h.setUp (true, true);
        h.model.setProperty (IDs::firmware_version, c.version, nullptr);
        EXPECT_EQ (h.state(), c.outdated ? "ready" : "greeting_controller");
        EXPECT_EQ (h.rootRecorder.count ("+UPDATE_FIRMWARE"), c.outdated ? 1 : 0);
        EXPECT_EQ (h.model.getParent().isValid(), false);
    }
}

TEST_F (DeviceConnectionTest, AnUnsetSerialNumberReadsInvalid)
{
    t.setUp (true, false);
    t.respond (3, deviceInfo (1, 7, 2, false));
    EXPECT_EQ (t.model[IDs::serial_number].toString(), "(invalid)");
    EXPECT_EQ (t.state(), "greeting_controller");
}

TEST_F (DeviceConnectionTest, ATimeOutWhileReadingTheDeviceInformationIsLogged)
{
    t.setUp (true, true);
    t.machine.process_event (fsm::events::connect_timeout{});
    EXPECT_EQ (t.state(), "device_info_timed_out");
    EXPECT_TRUE (logText().contains ("Timed out reading device information: Yuvo (0f-0e-0d-0c-0b-0a)"));
}
} // namespace
