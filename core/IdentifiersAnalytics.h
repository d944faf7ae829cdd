#pragma once

#include <juce_core/juce_core.h>

// Names of the usage events, sent as the events' names.
// Each constant is named after its own string. Internal linkage gives every source file its own
// copy; identifiers compare by their pooled string, so the copies are equal.
#define KESTROVA_DECLARE_ID(name) static const juce::Identifier name (#name)

namespace IDs
{
KESTROVA_DECLARE_ID (application_started);
KESTROVA_DECLARE_ID (yuvo_connected);
KESTROVA_DECLARE_ID (page_view);
KESTROVA_DECLARE_ID (preset_bank_loaded);
KESTROVA_DECLARE_ID (new_plugin);
KESTROVA_DECLARE_ID (delete_plugin);
KESTROVA_DECLARE_ID (new_preset);
KESTROVA_DECLARE_ID (delete_preset);
KESTROVA_DECLARE_ID (firmware_update_started);
KESTROVA_DECLARE_ID (firmware_update_finished);
} // namespace IDs

#undef KESTROVA_DECLARE_ID
