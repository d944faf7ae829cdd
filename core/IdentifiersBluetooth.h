#pragma once

#include <juce_core/juce_core.h>

// Names of the Bluetooth adapter's tree and of the commands it takes.
// Each constant is named after its own string. Internal linkage gives every source file its own
// copy; identifiers compare by their pooled string, so the copies are equal.
#define KESTROVA_DECLARE_ID(name) static const juce::Identifier name (#name)

namespace IDs
{
KESTROVA_DECLARE_ID (BLUETOOTH_ADAPTER);
KESTROVA_DECLARE_ID (status);
KESTROVA_DECLARE_ID (BLUETOOTH_DEVICE);
KESTROVA_DECLARE_ID (name);
KESTROVA_DECLARE_ID (address);
KESTROVA_DECLARE_ID (is_connected);
KESTROVA_DECLARE_ID (rssi);
KESTROVA_DECLARE_ID (last_seen);
KESTROVA_DECLARE_ID (max_pdu_size);
KESTROVA_DECLARE_ID (SERVICE);
KESTROVA_DECLARE_ID (uuid);
KESTROVA_DECLARE_ID (CHARACTERISTIC);
KESTROVA_DECLARE_ID (can_write_with_response);
KESTROVA_DECLARE_ID (can_write_without_response);

// Commands are added to the adapter's tree and removed again at once; results are added by the adapter.
KESTROVA_DECLARE_ID (SCAN);
KESTROVA_DECLARE_ID (should_start);
KESTROVA_DECLARE_ID (CONNECT);
KESTROVA_DECLARE_ID (DISCOVER_SERVICES);
KESTROVA_DECLARE_ID (SERVICES_DISCOVERED);
KESTROVA_DECLARE_ID (DISCOVER_CHARACTERISTICS);
KESTROVA_DECLARE_ID (ENABLE_NOTIFICATIONS);
KESTROVA_DECLARE_ID (ENABLE_INDICATIONS);
KESTROVA_DECLARE_ID (NOTIFICATIONS_ARE_ENABLED);
} // namespace IDs

#undef KESTROVA_DECLARE_ID
