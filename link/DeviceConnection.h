#pragma once

#include "core/IdentifiersBluetooth.h"
#include "core/IdentifiersModel.h"
#include "core/Log.h"
#include "core/TreeHelpers.h"
#include "fsm/Events.h"
#include "fsm/Machine.h"
#include "link/BluetoothBridge.h"
#include "link/BluetoothMidiBridge.h"
#include "link/ControllerUuids.h"
#include "link/DeviceSetUp.h"
#include "link/GattGuards.h"
#include "link/MessageIds.h"

#include <memory>

namespace fsm
{
namespace events
{
    // The owner's connect time-out, while the device information is being read.
    struct connect_timeout
    {
    };
} // namespace events

// Walks one controller from the moment its connection asks the adapter to connect until it is ready:
// link, services, characteristics, notifications, device information and firmware check, greeting,
// settings and Yuvofront slots. Tree changes the actions make reach the machine again at once, through
// the connection's listeners, while the row that made them is still running.
// Dependencies: the transport (its device node), both bridge holders and the connection's trees.
template <typename Transport>
struct device_connection
{
    using bridge_holder = std::unique_ptr<BluetoothBridge<Transport>>;
    using midi_bridge_holder = std::unique_ptr<BluetoothMidiBridge<Transport>>;

    // The application's state root and the controller's YUVO model.
    struct trees
    {
        juce::ValueTree& root;
        juce::ValueTree& model;
    };

    struct waiting_for_link
    {
    };
    struct discovering_services
    {
    };
    struct discovering_controller_characteristics
    {
    };
    struct discovering_midi_characteristics
    {
    };
    struct enabling_controller_notifications
    {
    };
    struct enabling_midi_notifications
    {
    };
    struct reading_device_info
    {
    };
    struct device_info_timed_out
    {
    };
    struct greeting_controller
    {
    };
    struct reading_settings
    {
    };
    struct reading_yuvofront_slots
    {
    };
    using ready = terminate;

    static bool hasService (const juce::ValueTree& device, const juce::Uuid& service)
    {
        for (const auto& child : device)
            if (child.hasType (IDs::SERVICE) && juce::Uuid (child[IDs::uuid].toString()) == service)
                return true;

        return false;
    }

    static juce::ValueTree findService (const juce::ValueTree& device, const juce::Uuid& service)
    {
        for (const auto& child : device)
            if (child.hasType (IDs::SERVICE) && juce::Uuid (child[IDs::uuid].toString()) == service)
                return child;

        return {};
    }

    static juce::ValueTree findCharacteristic (const juce::ValueTree& device, const juce::Uuid& uuid)
    {
        for (const auto& service : device)
            if (service.hasType (IDs::SERVICE))
                for (const auto& characteristic : service)
                    if (juce::Uuid (characteristic[IDs::uuid].toString()) == uuid)
                        return characteristic;

        return {};
    }

    auto table() const
    {
        using namespace fsm::events;
        using Yuvo::Uuids::controllerService;
        using Yuvo::Uuids::midiCharacteristic;
        using Yuvo::Uuids::midiService;
        using Yuvo::Uuids::packetCharacteristic;

        const auto link_up = guard (
            [] (const property_changed& event, const Transport& transport)
            {
                return event.tree == transport.device && event.property == IDs::is_connected &&
                       static_cast<bool> (event.tree[IDs::is_connected]);
            });
        // A device that was connected before the connection started never reports the link coming
        // up; its session's size is the first thing it reports.
        const auto linked_before = guard (
            [] (const property_changed& event, const Transport& transport)
            {
                return event.tree == transport.device && event.property == IDs::max_pdu_size &&
                       static_cast<bool> (event.tree[IDs::is_connected]);
            });
        const auto services_discovered = [] (const juce::Uuid& service)
        {
            return guard (
                [service] (const child_added& event, const Transport& transport) {
                    return event.child.hasType (IDs::SERVICES_DISCOVERED) &&
                           hasService (transport.device, service);
                });
        };
        const auto notifications_enabled = [] (const juce::Uuid& characteristic)
        {
            return guard (
                [characteristic] (const child_added& event)
                {
                    return event.child.hasType (IDs::NOTIFICATIONS_ARE_ENABLED) &&
                           juce::Uuid (event.parent[IDs::uuid].toString()) == characteristic;
                });
        };
        const auto has_service = [] (const juce::Uuid& service)
        {
            return guard ([service] (const child_added&, const Transport& transport)
                          { return hasService (transport.device, service); });
        };
        const auto response_to = [] (std::uint8_t id)
        { return guard ([id] (const response& event) { return event.header[1] == id; }); };
        // An empty answer is no greeting.
        const auto greeted =
            guard ([] (const response& event)
                   { return !event.payload.empty() && event.payload[0] == Yuvo::MessageId::greeting; });
        const auto firmware_outdated = guard (
            [] (const property_changed& event)
            {
                return event.property == IDs::firmware_version &&
                       DeviceSetUp::isFirmwareOutdated (event.tree[IDs::firmware_version].toString());
            });
        const auto is_firmware_version = is_property (IDs::firmware_version);

        const auto discover_services = [] (Transport& transport)
        { postCommandChild (transport.device, IDs::DISCOVER_SERVICES); };
        const auto discover_characteristics = [] (const juce::Uuid& service)
        {
            return [service] (Transport& transport)
            { postCommandChild (findService (transport.device, service), IDs::DISCOVER_CHARACTERISTICS); };
        };
        const auto enable_notifications = [] (const juce::Uuid& characteristic)
        {
            return [characteristic] (Transport& transport) {
                postCommandChild (findCharacteristic (transport.device, characteristic),
                                  IDs::ENABLE_NOTIFICATIONS);
            };
        };
        const auto request_device_info = [] (bridge_holder& bridge)
        {
            if (bridge != nullptr)
                bridge->requestDeviceInfo();
        };
        const auto request_device_info_midi = [] (midi_bridge_holder& midiBridge)
        {
            if (midiBridge != nullptr)
                midiBridge->requestDeviceInfo();
        };
        const auto store_device_info = [] (const response& event, trees& t)
        { DeviceSetUp::storeDeviceInfo (t.model, event.payload); };
        const auto announce_update = [] (trees& t)
        { DeviceSetUp::announce (t.root, t.model, IDs::UPDATE_FIRMWARE); };
        const auto greet_controller = [] (bridge_holder& bridge)
        {
            if (bridge != nullptr)
                bridge->sendCommand5 (Yuvo::MessageId::greeting);
        };
        const auto request_settings_and_gyro = [] (bridge_holder& bridge)
        {
            if (bridge != nullptr)
            {
                bridge->requestSettings();
                bridge->sendQuery (Yuvo::MessageId::gyroBias);
            }
        };
        const auto apply_settings = [] (const response& event, trees& t)
        { DeviceSetUp::applySettings (t.model, event.payload); };
        const auto announce_device = [] (trees& t)
        { DeviceSetUp::announce (t.root, t.model, IDs::NEW_DEVICE); };
        const auto request_yuvofront_slots = [] (bridge_holder& bridge)
        {
            if (bridge != nullptr)
                bridge->requestYuvofrontSlots();
        };
        const auto apply_yuvofront_slots = [] (const response& event, trees& t)
        { DeviceSetUp::applyYuvofrontSlots (t.model, event.payload); };
        const auto request_battery = [] (bridge_holder& bridge)
        {
            if (bridge != nullptr)
                bridge->requestBatteryLevel();
        };
        const auto load_standalone_bank = [] (trees& t)
        { postCommandChild (t.model, IDs::LOAD_STANDALONE_BANK); };
        const auto log_device_info_timeout = [] (trees& t)
        {
            logMessage ("Timed out reading device information: {} ({})", t.model[IDs::name].toString(),
                        t.model[IDs::address].toString());
        };

        return make_table (
            transition<waiting_for_link, property_changed, discovering_services> (link_up, discover_services),
            transition<waiting_for_link, property_changed, discovering_services> (linked_before,
                                                                                  discover_services),
            transition<discovering_services, child_added, discovering_controller_characteristics> (
                services_discovered (controllerService), discover_characteristics (controllerService)),
            transition<discovering_services, child_added, discovering_midi_characteristics> (
                services_discovered (midiService), discover_characteristics (midiService)),
            transition<discovering_controller_characteristics, child_added,
                       enabling_controller_notifications> (
                is_characteristic (packetCharacteristic.toDashedString()),
                enable_notifications (packetCharacteristic)),
            transition<discovering_midi_characteristics, child_added, enabling_midi_notifications> (
                is_characteristic (midiCharacteristic.toDashedString()),
                enable_notifications (midiCharacteristic)),
            transition<enabling_controller_notifications, child_added, discovering_midi_characteristics> (
                notifications_enabled (packetCharacteristic) && has_service (midiService),
                discover_characteristics (midiService)),
            transition<enabling_controller_notifications, child_added, reading_device_info> (
                notifications_enabled (packetCharacteristic), request_device_info),
            transition<enabling_midi_notifications, child_added, reading_device_info> (
                notifications_enabled (midiCharacteristic) && has_service (controllerService),
                request_device_info),
            transition<enabling_midi_notifications, child_added, reading_device_info> (
                notifications_enabled (midiCharacteristic), request_device_info_midi),
            internal<reading_device_info, response> (response_to (Yuvo::MessageId::deviceInfo),
                                                     store_device_info),
            transition<reading_device_info, property_changed, ready> (firmware_outdated, announce_update),
            transition<reading_device_info, property_changed, greeting_controller> (is_firmware_version,
                                                                                    greet_controller),
            transition<reading_device_info, connect_timeout, device_info_timed_out> (log_device_info_timeout),
            transition<greeting_controller, response, reading_settings> (
                response_to (Yuvo::MessageId::command5) && greeted, request_settings_and_gyro),
            transition<reading_settings, response, reading_yuvofront_slots> (
                response_to (Yuvo::MessageId::settings), apply_settings, announce_device,
                request_yuvofront_slots),
            transition<reading_yuvofront_slots, response, ready> (response_to (Yuvo::MessageId::yuvofront),
                                                                  apply_yuvofront_slots, request_battery,
                                                                  load_standalone_bank));
    }
};
} // namespace fsm
