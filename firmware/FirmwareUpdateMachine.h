#pragma once

#include "core/IdentifiersBluetooth.h"
#include "core/TreeHelpers.h"
#include "firmware/DfuProtocol.h"
#include "fsm/Events.h"
#include "fsm/Logger.h"
#include "fsm/Rows.h"
#include "link/GattGuards.h"

namespace fsm
{
// Brings the controller to where the transfer can start: finds and connects it, restarts it into its
// bootloader through the buttonless characteristic when it still runs its application, reconnects to
// the bootloader and enables notifications on its control point. Ends in ready_to_update.
// Dependencies: the adapter tree, the target's address text (its owner follows every CONNECT) and
// the transport, whose writeButtonlessByte carries the one write this machine makes.
template <typename Transport>
struct firmware_update
{
    using logger = fsm::logger;

    struct idle
    {
    };
    struct starting
    {
    };
    struct connecting
    {
    };
    struct bl_discovering_services
    {
    };
    struct discovering_services
    {
    };
    struct discovering_bl_details
    {
    };
    struct enabling_bl_notifications
    {
    };
    struct requesting_switch_bl
    {
    };
    struct waiting_to_reconnect_dfu
    {
    };
    struct connecting_dfu
    {
    };
    struct bl_discovering_details
    {
    };
    struct enabling_dfu_notifications
    {
    };
    struct ready_to_update
    {
    };

    static constexpr const char* dfuService = "0000fe59-0000-1000-8000-00805f9b34fb";
    static constexpr const char* buttonless = "8ec90003-f315-4f60-9fb8-838830daea50";
    static constexpr const char* controlPoint = "8ec90001-f315-4f60-9fb8-838830daea50";

    static bool isBootloaderName (const juce::ValueTree& node)
    {
        const auto name = node[IDs::name].toString();
        return name == "Vidazire Zezuvo" || name == "Zevudovozuriv Irirez" || name == "DfuTarg";
    }

    static bool isTarget (const juce::ValueTree& node, const juce::String& address)
    {
        return node.hasType (IDs::BLUETOOTH_DEVICE) && node[IDs::address].toString() == address;
    }

    static juce::ValueTree findTarget (const juce::ValueTree& adapterTree, const juce::String& address)
    {
        return adapterTree.getChildWithProperty (IDs::address, address);
    }

    // SCAN with should_start and, when starting, one SERVICE child per filter UUID.
    static void postScan (juce::ValueTree& adapterTree, bool shouldStart, const juce::String& service)
    {
        juce::ValueTree command (IDs::SCAN);
        command.setProperty (IDs::should_start, shouldStart, nullptr);

        if (service.isNotEmpty())
            command.appendChild (juce::ValueTree (IDs::SERVICE).setProperty (IDs::uuid, service, nullptr),
                                 nullptr);

        adapterTree.appendChild (command, nullptr);
        adapterTree.removeChild (command, nullptr);
    }

    static auto enable_notifications (const char* characteristic, bool indicate)
    {
        return [uuid = juce::Uuid (characteristic).toDashedString(), indicate] (juce::ValueTree& adapterTree,
                                                                                const juce::String& address)
        {
            juce::ValueTree found;

            for (const auto& service : findTarget (adapterTree, address))
            {
                if (!service.hasType (IDs::SERVICE))
                    continue;

                found = service.getChildWithProperty (IDs::uuid, uuid);

                if (found.isValid())
                    break;
            }

            postCommandChild (found, indicate ? IDs::ENABLE_INDICATIONS : IDs::ENABLE_NOTIFICATIONS);
        };
    }

    auto table() const
    {
        using namespace fsm::events;

        const auto is_target_added = guard ([] (const child_added& event, const juce::String& address)
                                            { return isTarget (event.child, address); });
        const auto is_target_removed = guard ([] (const child_removed& event, const juce::String& address)
                                              { return isTarget (event.child, address); });
        const auto is_target_changed = guard ([] (const property_changed& event, const juce::String& address)
                                              { return isTarget (event.tree, address); });
        const auto device_connected = guard (
            [] (const property_changed& event)
            {
                return event.tree.hasType (IDs::BLUETOOTH_DEVICE) && event.property == IDs::is_connected &&
                       static_cast<bool> (event.tree[IDs::is_connected]);
            });
        const auto is_bootloader_added =
            guard ([] (const child_added& event) { return isBootloaderName (event.child); });
        const auto is_bootloader_changed =
            guard ([] (const property_changed& event) { return isBootloaderName (event.tree); });
        const auto notifications_enabled = guard (
            [] (const child_added& event) { return event.child.hasType (IDs::NOTIFICATIONS_ARE_ENABLED); });
        const auto bootloader_switch_acknowledged = guard (
            [] (const dfu_response& event)
            {
                const DfuResponse response (event.response);
                return response.opcode() == 1 && response.result() == 1;
            });

        const auto on_start = [] {};
        const auto connect_added = [] (const child_added& event)
        { postCommandChild (event.child, IDs::CONNECT); };
        const auto connect_changed = [] (const property_changed& event)
        { postCommandChild (event.tree, IDs::CONNECT); };
        const auto discover_services = [] (juce::ValueTree& adapterTree, const juce::String& address)
        { postCommandChild (findTarget (adapterTree, address), IDs::DISCOVER_SERVICES); };
        const auto discover_characteristics = [] (const child_added& event)
        { postCommandChild (event.child, IDs::DISCOVER_CHARACTERISTICS); };
        const auto request_bootloader = [] (Transport& transport)
        { transport.writeButtonlessByte (static_cast<std::uint8_t> (DfuButtonlessOpcode::EnterBootloader)); };
        const auto start_scan = [] (juce::ValueTree& adapterTree)
        { postScan (adapterTree, true, juce::Uuid (dfuService).toDashedString()); };
        const auto stop_scan = [] (juce::ValueTree& adapterTree) { postScan (adapterTree, false, {}); };

        return make_table (
            transition<idle, start_update, starting> (on_start),
            transition<starting, child_added, connecting> (is_target_added, connect_added),
            transition<starting, property_changed, connecting> (
                is_property (IDs::last_seen) && is_target_changed, connect_changed),
            transition<connecting, property_changed, bl_discovering_services> (
                is_target_changed && device_connected && is_bootloader_changed, discover_services),
            transition<connecting, property_changed, discovering_services> (
                is_target_changed && device_connected, discover_services),
            transition<discovering_services, child_added, discovering_bl_details> (is_service (dfuService),
                                                                                   discover_characteristics),
            transition<discovering_bl_details, child_added, enabling_bl_notifications> (
                is_characteristic (buttonless), enable_notifications (buttonless, true)),
            transition<enabling_bl_notifications, child_added, requesting_switch_bl> (notifications_enabled,
                                                                                      request_bootloader),
            transition<requesting_switch_bl, child_removed, waiting_to_reconnect_dfu> (is_target_removed),
            transition<requesting_switch_bl, dfu_response, waiting_to_reconnect_dfu> (
                bootloader_switch_acknowledged),
            entry<waiting_to_reconnect_dfu> (start_scan),
            transition<waiting_to_reconnect_dfu, child_added, connecting_dfu> (is_bootloader_added,
                                                                               connect_added),
            transition<connecting_dfu, property_changed, bl_discovering_services> (
                is_bootloader_changed && device_connected, stop_scan, discover_services),
            transition<bl_discovering_services, child_added, bl_discovering_details> (
                is_service (dfuService), discover_characteristics),
            transition<bl_discovering_details, child_added, enabling_dfu_notifications> (
                is_characteristic (controlPoint), enable_notifications (controlPoint, false)),
            transition<enabling_dfu_notifications, child_added, ready_to_update> (notifications_enabled),
            // A bootloader the adapter already knew is not added again: its next advertisement is taken.
            transition<waiting_to_reconnect_dfu, property_changed, connecting_dfu> (
                is_property (IDs::last_seen) && is_bootloader_changed, connect_changed));
    }
};
} // namespace fsm
