#pragma once

#include "platform/ble/BleTypes.h"

#include <juce_core/juce_core.h>

// The adapter's text forms: addresses and UUIDs as the tree and saved state hold them, and the
// platform's status values as the log shows them.
namespace BleText
{
// Six bytes, least significant first, two lower-case hex digits each, joined by "-".
juce::String addressToText (ble::Address address);
// Any text that does not hold exactly six bytes gives 0, which matches no device.
ble::Address addressFromText (const juce::String& text);

// The dashed lower-case form, 36 characters.
juce::String uuidText (const juce::Uuid& uuid);

juce::String asyncStatusText (ble::AsyncStatus status);
juce::String communicationStatusText (ble::CommunicationStatus status);
} // namespace BleText
