#pragma once

#include "core/IdentifiersBluetooth.h"
#include "core/IdentifiersModel.h"

#include <BinaryData.h>

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

// A bank of the given size whose presets cycle through the shipped bank's instrument presets, each
// with its plug-in state, under ids of their own.
inline juce::ValueTree generateBank (int numPresets)
{
    const auto shipped = juce::ValueTree::fromXml (
        juce::String::fromUTF8 (BinaryData::default_xml, BinaryData::default_xmlSize));
    std::vector<juce::ValueTree> instrumentPresets;
    for (const auto& preset : shipped)
        if (preset.getChildWithName (IDs::PLUGIN).isValid())
            instrumentPresets.push_back (preset);

    juce::ValueTree bank (IDs::PRESET_BANK, {{IDs::name, "Generated"}, {IDs::id, "generated"}});
    for (int i = 0; i < numPresets; ++i)
    {
        auto preset = instrumentPresets[(size_t) i % instrumentPresets.size()].createCopy();
        preset.setProperty (IDs::id, juce::String::toHexString (i + 1).paddedLeft ('0', 32), nullptr);
        bank.appendChild (preset, nullptr);
    }
    return bank;
}
