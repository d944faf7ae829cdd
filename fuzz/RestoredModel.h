#pragma once

#include "core/IdentifiersModel.h"
#include "core/PresetCodec.h"
#include "core/YuvoPacking.h"

#include <array>

namespace fuzz
{
// What the codec does with a model read from outside when it talks to a controller: every preset
// packed for the controller, every controller's settings, every node's mappings as slots; each logs
// what it drops, with the tree's own names.
inline void useAsRestored (const juce::ValueTree& node, const juce::ValueTree& device)
{
    static std::array<std::uint8_t, Yuvo::PackedSize::packetBuffer> buffer;
    Yuvo::ByteWriter out (buffer);

    if (node.hasType (IDs::PRESET))
    {
        Yuvo::packPreset (convertPresetToStandalonePreset (node), out);
        Yuvo::packPresetSlots (convertPresetToPresetSlots (0, node, device, 0), out);
    }
    else if (node.hasType (IDs::YUVOFRONT))
        Yuvo::packYuvofrontPreset (convertYuvofrontToPreset (node), out);
    else if (node.hasType (IDs::YUVO))
        Yuvo::packSettings (convertDeviceToSettings (node), out);
    else if (node.hasType (IDs::MAPPING))
        convertMappingToSlot (node, 16);

    convertMappingsToSlots (node);

    const auto childDevice = node.hasType (IDs::YUVO) ? node : device;
    for (const auto& child : node)
        useAsRestored (child, childDevice);
}
} // namespace fuzz
