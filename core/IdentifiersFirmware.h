#pragma once

#include <juce_core/juce_core.h>

// Names of the firmware updater's tree, its decoded responses and its notifications.
// Each constant is named after its own string. Internal linkage gives every source file its own
// copy; identifiers compare by their pooled string, so the copies are equal.
#define KESTROVA_DECLARE_ID(name) static const juce::Identifier name (#name)

namespace IDs
{
KESTROVA_DECLARE_ID (FIRMWARE_UPDATE);
KESTROVA_DECLARE_ID (prn_value);
KESTROVA_DECLARE_ID (firmware_size);
KESTROVA_DECLARE_ID (init_packet_size);
KESTROVA_DECLARE_ID (packet_size);
KESTROVA_DECLARE_ID (object_size);
KESTROVA_DECLARE_ID (num_confirmed_objects);
KESTROVA_DECLARE_ID (offset);
KESTROVA_DECLARE_ID (RESPONSE);
KESTROVA_DECLARE_ID (DFU_RESPONSE);
KESTROVA_DECLARE_ID (opcode);
KESTROVA_DECLARE_ID (result);
KESTROVA_DECLARE_ID (checksum);
KESTROVA_DECLARE_ID (extended_error);
KESTROVA_DECLARE_ID (UPDATE_FINISHED);
KESTROVA_DECLARE_ID (UPDATE_FAILED);
KESTROVA_DECLARE_ID (START_UPDATE);
KESTROVA_DECLARE_ID (error);
KESTROVA_DECLARE_ID (finished);
} // namespace IDs

#undef KESTROVA_DECLARE_ID
