#pragma once

#include "core/YuvoRecords.h"

#include <juce_data_structures/juce_data_structures.h>

#include <optional>
#include <vector>

// Conversions between the state tree (presets, mappings, YUVOFRONT and BUTTON nodes) and the
// controller's records.

std::optional<int> getOptionalIntProperty (const juce::ValueTree& node, const juce::Identifier& property);

Yuvo::TapSettings makeTapSettings (const juce::ValueTree& node);
float tapSensitivityFromThreshold (float threshold);
float vibratoThresholdFromSensitivity (float sensitivity);
float vibratoSensitivityFromThreshold (float threshold);

// Tree to record.
Yuvo::Slot convertMappingToSlot (const juce::ValueTree& mapping, std::uint8_t outputId);
Yuvo::Slots convertMappingsToSlots (const juce::ValueTree& node);
Yuvo::StandalonePreset convertPresetToStandalonePreset (const juce::ValueTree& preset);
Yuvo::PresetSlots convertPresetToPresetSlots (std::uint8_t presetNumber, const juce::ValueTree& preset,
                                              const juce::ValueTree& device, int deviceYuvoId);
Yuvo::YuvofrontPreset convertYuvofrontToPreset (const juce::ValueTree& yuvofront);
Yuvo::DeviceSettings convertDeviceToSettings (const juce::ValueTree& device);
Yuvo::ButtonCommandTable convertButtonsToCommandTable (const std::vector<juce::ValueTree>& buttons);

// Makes a desktop preset fit for a standalone bank: drops what only the desktop host knows.
void stripHostProperties (juce::ValueTree preset);

// Record to tree.
juce::ValueTree convertSlotToMapping (const Yuvo::Slot& slot);
juce::ValueTree valueTreeFromStandalonePreset (const Yuvo::StandalonePreset& record);
juce::ValueTree valueTreeFromYuvofrontPreset (const Yuvo::YuvofrontPreset& record);
void populateButtonsFromCommandTable (juce::ValueTree parent, const Yuvo::ButtonCommandTable& table,
                                      juce::UndoManager* undoManager);
