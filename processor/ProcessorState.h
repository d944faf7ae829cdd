#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>

// The saved form of the model: root properties user_id, sidebar_visible, version (and
// analytics_enabled when set), the bank without its transient properties, and the Bluetooth devices
// set to autoconnect without is_connected and rssi.
juce::ValueTree createSavedState (const juce::ValueTree& root);

// Brings an older saved Bluetooth list up to date: BLUETOOTH_PERIPHERALS becomes BLUETOOTH_DEVICES
// (is_paired becomes autoconnect), addresses use '-' instead of ':', and a repeated address is dropped.
void upgradeSavedBluetoothDevices (juce::ValueTree& saved);

// Gives the preset a fresh id while another preset of the bank carries the same one.
void makePresetIdUnique (juce::ValueTree preset, const juce::ValueTree& bank);

// Gives every preset of the bank whose id a later preset carries a fresh id: the last keeps it.
void makePresetIdsUnique (juce::ValueTree bank);

// A preset of the old built-in synthesizer (versions 0.4.0 to 0.5.2) becomes a preset of the current
// one; its mappings' parameter indices move down by the four parameters the old one had in front.
void upgradeOldSynthesizerPreset (juce::ValueTree preset, const juce::PluginDescription& synthesizer);
