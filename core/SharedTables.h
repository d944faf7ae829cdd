#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <map>

// The kinds a mapping's "type" holds.
enum MappingType : int
{
    Tilt = 16,
    Pan = 17,
    Roll = 18,
    Vibrato = 19,
    Tap = 20,
    Click = 21
};

// Display name of each kind, in ascending kind order.
extern const std::map<int, juce::String> mappingTypeNames;

// Embedded SVG text of each kind's icon, drawn in white.
extern const std::map<int, const char*> mappingTypeIcons;

// Direction icon of the movement and vibrato kinds (16 to 19); tap and click have none.
extern const std::map<int, const char*> mappingDirectionIcons;

// Icon of each controller button, by the button's "id" (0 to 2).
extern const std::map<std::uint8_t, const char*> buttonIcons;

// Letter of each controller slot, by the slot's position among the children of DEVICES.
extern const std::array<const char*, 2> slotLetterIcons;
