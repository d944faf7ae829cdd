#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <gsl/span>

#include <cstdint>

// What the connection machine does to the trees while it sets a controller up: the firmware check,
// the controller's answers written into its model, and the announcements to the application.
namespace DeviceSetUp
{
// "v1.7.2" and later pass; a text that is not three dot-separated numbers counts as 0.0.0.
bool isFirmwareOutdated (const juce::String& versionText);

// Device information (3): "mac_address", "serial_number", then "firmware_version". An answer that
// does not hold the record changes nothing.
void storeDeviceInfo (juce::ValueTree model, gsl::span<const std::uint8_t> payload);

// Settings (114): "orientation", "name" and the button commands. Logged and skipped when unreadable.
void applySettings (juce::ValueTree model, gsl::span<const std::uint8_t> payload);

// Yuvofront slots (118): a YUVOFRONT child of the model. Logged and skipped when unreadable.
void applyYuvofrontSlots (juce::ValueTree model, gsl::span<const std::uint8_t> payload);

// Appends a node of the type holding the model to the root and removes it again at once; the owner
// takes the model while the node is there. A model nobody took is freed again.
void announce (juce::ValueTree root, juce::ValueTree model, const juce::Identifier& type);
} // namespace DeviceSetUp
