#pragma once

#include <juce_core/juce_core.h>

// Names of the state tree: its root, controllers, preset banks, presets, plug-ins and mappings,
// and the keys of the settings file. They are also the keys of saved states and preset-bank files,
// so a name never changes.
// Each constant is named after its own string. Internal linkage gives every source file its own
// copy; identifiers compare by their pooled string, so the copies are equal.
#define KESTROVA_DECLARE_ID(name) static const juce::Identifier name (#name)

namespace IDs
{
// Root and device lists
KESTROVA_DECLARE_ID (KESTROVA);
KESTROVA_DECLARE_ID (version);
KESTROVA_DECLARE_ID (user_id);
KESTROVA_DECLARE_ID (analytics_enabled);
KESTROVA_DECLARE_ID (sidebar_visible);
KESTROVA_DECLARE_ID (bluetooth_overlay_visible);
KESTROVA_DECLARE_ID (bluetooth_status);
KESTROVA_DECLARE_ID (virtual_midi_driver_version);
KESTROVA_DECLARE_ID (DEVICES);
KESTROVA_DECLARE_ID (EMPTY_SLOT);
KESTROVA_DECLARE_ID (AVAILABLE_DEVICES);
KESTROVA_DECLARE_ID (BLUETOOTH_DEVICES);
KESTROVA_DECLARE_ID (autoconnect);
KESTROVA_DECLARE_ID (is_available);

// Controllers and their buttons
KESTROVA_DECLARE_ID (YUVO);
KESTROVA_DECLARE_ID (serial_number);
KESTROVA_DECLARE_ID (firmware_version);
KESTROVA_DECLARE_ID (mac_address);
KESTROVA_DECLARE_ID (selected);
KESTROVA_DECLARE_ID (active);
KESTROVA_DECLARE_ID (battery_level);
KESTROVA_DECLARE_ID (orientation);
KESTROVA_DECLARE_ID (tap_sensitivity);
KESTROVA_DECLARE_ID (is_sending_slots);
KESTROVA_DECLARE_ID (settings_visible);
KESTROVA_DECLARE_ID (editing);
KESTROVA_DECLARE_ID (STANDALONE);
KESTROVA_DECLARE_ID (YUVOFRONT);
KESTROVA_DECLARE_ID (BUTTON);
KESTROVA_DECLARE_ID (click);
KESTROVA_DECLARE_ID (hold);
KESTROVA_DECLARE_ID (is_momentary);

// Preset banks, presets and plug-ins
KESTROVA_DECLARE_ID (PRESET_BANK);
KESTROVA_DECLARE_ID (selected_id);
KESTROVA_DECLARE_ID (id);
KESTROVA_DECLARE_ID (PRESET);
KESTROVA_DECLARE_ID (custom_preset_name);
KESTROVA_DECLARE_ID (mappings_visible_in_sidebar);
KESTROVA_DECLARE_ID (midi_channel);
KESTROVA_DECLARE_ID (midi_bank_msb);
KESTROVA_DECLARE_ID (midi_bank_lsb);
KESTROVA_DECLARE_ID (midi_program);
KESTROVA_DECLARE_ID (open_by_default);
KESTROVA_DECLARE_ID (active_by_default);
KESTROVA_DECLARE_ID (accumulative_movements);
KESTROVA_DECLARE_ID (PLUGIN);
KESTROVA_DECLARE_ID (state);
KESTROVA_DECLARE_ID (node_id);

// Mappings
KESTROVA_DECLARE_ID (MAPPING);
KESTROVA_DECLARE_ID (yuvo_id);
KESTROVA_DECLARE_ID (type);
KESTROVA_DECLARE_ID (parameter_id);
KESTROVA_DECLARE_ID (parameter_name);
KESTROVA_DECLARE_ID (custom_mapping_name);
KESTROVA_DECLARE_ID (points);
KESTROVA_DECLARE_ID (curve_type);
KESTROVA_DECLARE_ID (sensitivity);
KESTROVA_DECLARE_ID (use_velocity);
KESTROVA_DECLARE_ID (display_norm_t);
KESTROVA_DECLARE_ID (speed_mapping);
KESTROVA_DECLARE_ID (center_value);
KESTROVA_DECLARE_ID (aux_midi);
KESTROVA_DECLARE_ID (mapping);
KESTROVA_DECLARE_ID (mute);
KESTROVA_DECLARE_ID (solo);
KESTROVA_DECLARE_ID (button_event);
KESTROVA_DECLARE_ID (key_command);
KESTROVA_DECLARE_ID (curve_view_visible);
KESTROVA_DECLARE_ID (click_type);
KESTROVA_DECLARE_ID (yuvofront_output_id);
KESTROVA_DECLARE_ID (tap_velocity_output_id);
KESTROVA_DECLARE_ID (midi_learn);
KESTROVA_DECLARE_ID (key_learn);

// Keys of the settings file
KESTROVA_DECLARE_ID (windowX);
KESTROVA_DECLARE_ID (windowY);
KESTROVA_DECLARE_ID (windowW);
KESTROVA_DECLARE_ID (windowH);
KESTROVA_DECLARE_ID (alwaysOnTop);
KESTROVA_DECLARE_ID (filterState);
KESTROVA_DECLARE_ID (audioSetup);
KESTROVA_DECLARE_ID (shouldMuteInput);

// Commands to the processor, added to the state tree and removed again at once
KESTROVA_DECLARE_ID (INCREMENT_PRESET);
KESTROVA_DECLARE_ID (DECREMENT_PRESET);
KESTROVA_DECLARE_ID (NEW_DEVICE);
KESTROVA_DECLARE_ID (LOAD_STANDALONE_BANK);
KESTROVA_DECLARE_ID (UPDATE_FIRMWARE);
} // namespace IDs

#undef KESTROVA_DECLARE_ID
