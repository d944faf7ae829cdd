#pragma once

#include <juce_core/juce_core.h>

// The controller's GATT interface: its own service with the packet characteristic, and BLE-MIDI.
namespace Yuvo::Uuids
{
inline const juce::Uuid controllerService{"65e9296c-8dfb-11ea-bc55-0242ac130003"};
inline const juce::Uuid packetCharacteristic{"65e92bb0-8dfb-11ea-bc55-0242ac130003"};
inline const juce::Uuid midiService{"03b80e5a-ede8-4b33-a751-6ce34ec4c700"};
inline const juce::Uuid midiCharacteristic{"7772e5db-3868-4112-a1a9-f2669d106bf3"};
} // namespace Yuvo::Uuids
