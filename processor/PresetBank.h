#pragma once

#include "core/TreeHelpers.h"

#include <juce_data_structures/juce_data_structures.h>

// Set on a PLUGIN while its plug-in is not in the known-plug-in list; never saved.
inline const juce::Identifier pluginMissing{"missing"};

// A new PRESET: name, open_by_default false, active_by_default true, accumulative_movements true, id.
juce::ValueTree createPresetTree (const juce::String& name);

// The built-in default bank, parsed from the embedded "default.xml".
juce::ValueTree createDefaultPresetBank();

// A deep copy of a bank without the properties that only mean something while the program runs.
juce::ValueTree stripTransientProperties (const juce::ValueTree& bank);

// Takes those properties off a preset of a bank's copy, as stripTransientProperties does for each.
void removeTransientPresetProperties (juce::ValueTree preset);
