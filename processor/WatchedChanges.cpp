#include "processor/WatchedChanges.h"

#include "core/IdentifiersBluetooth.h"
#include "core/IdentifiersModel.h"

#include <algorithm>

WatchedChanges::WatchedChanges()
    : watched ({IDs::selected_id,
                IDs::tap_sensitivity,
                IDs::active,
                IDs::editing,
                IDs::points,
                IDs::yuvo_id,
                IDs::type,
                IDs::curve_type,
                IDs::sensitivity,
                IDs::use_velocity,
                IDs::center_value,
                IDs::aux_midi,
                IDs::mapping,
                IDs::mute,
                IDs::solo,
                IDs::button_event,
                IDs::click_type,
                IDs::yuvofront_output_id,
                IDs::tap_velocity_output_id,
                IDs::name,
                IDs::custom_preset_name,
                IDs::midi_channel,
                IDs::midi_bank_msb,
                IDs::midi_bank_lsb,
                IDs::midi_program,
                IDs::accumulative_movements,
                IDs::MAPPING,
                IDs::YUVO,
                IDs::PRESET,
                IDs::DEVICES,
                IDs::PRESET_BANK})
{
}

void WatchedChanges::record (const juce::Identifier& identifier)
{
    changed.insert (identifier);
}

void WatchedChanges::collect()
{
    for (const auto& identifier : changed)
        if (watched.count (identifier) != 0 &&
            std::find (pending.begin(), pending.end(), identifier) == pending.end())
            pending.push_back (identifier);
}

void WatchedChanges::clear()
{
    pending.clear();
    changed.clear();
}
