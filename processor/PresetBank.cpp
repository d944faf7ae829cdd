#include "processor/PresetBank.h"

#include "core/IdentifiersBluetooth.h"
#include "core/IdentifiersModel.h"

#include <BinaryData.h>

juce::ValueTree createPresetTree (const juce::String& name)
{
    juce::ValueTree preset (IDs::PRESET);
    preset.setProperty (IDs::name, name, nullptr);
    preset.setProperty (IDs::open_by_default, false, nullptr);
    preset.setProperty (IDs::active_by_default, true, nullptr);
    preset.setProperty (IDs::accumulative_movements, true, nullptr);
    preset.setProperty (IDs::id, createRandomId(), nullptr);
    return preset;
}

juce::ValueTree createDefaultPresetBank()
{
    const auto text = juce::String::fromUTF8 (BinaryData::default_xml, BinaryData::default_xmlSize);
    if (auto xml = juce::parseXML (text))
        return juce::ValueTree::fromXml (*xml);
    return {};
}

juce::ValueTree stripTransientProperties (const juce::ValueTree& bank)
{
    auto copy = bank.createCopy();
    copy.removeProperty (IDs::editing, nullptr);

    for (auto preset : copy)
        removeTransientPresetProperties (preset);
    return copy;
}

void removeTransientPresetProperties (juce::ValueTree preset)
{
    preset.removeProperty (IDs::active, nullptr);
    preset.removeProperty (IDs::midi_learn, nullptr);
    auto plugin = preset.getChildWithName (IDs::PLUGIN);
    plugin.removeProperty (IDs::node_id, nullptr);
    plugin.removeProperty (pluginMissing, nullptr);

    for (auto child : preset)
        for (const auto& property :
             {IDs::display_norm_t, IDs::mapping, IDs::speed_mapping, IDs::midi_learn, IDs::key_learn})
            child.removeProperty (property, nullptr);
}
