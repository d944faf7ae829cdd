#include "BinaryData.h"

#include <gtest/gtest.h>

#include <juce_data_structures/juce_data_structures.h>

#include <set>

namespace
{
const juce::StringArray synthParameterNames{"Arp - Mode",
                                            "Arp - Range",
                                            "Arp - Rate",
                                            "Arp - On/Off",
                                            "Sound Engine",
                                            "Harmonics",
                                            "Timbre",
                                            "Morph",
                                            "Pitch Bend",
                                            "Filter - Cutoff",
                                            "Filter - Resonance",
                                            "Filter - Drive",
                                            "Reverb - Send",
                                            "Reverb - Size",
                                            "Reverb - Decay",
                                            "Reveb - Diffusion",
                                            "Reverb - Mod Speed",
                                            "Reverb - Mod Depth",
                                            "Reverb - Freeze",
                                            "Attack",
                                            "Decay",
                                            "Sustain",
                                            "Release"};

const juce::StringArray drumParameterNames{"Drum #1",
                                           "Drum #2",
                                           "Select Drum #1",
                                           "Select Drum #2",
                                           "Filter - Cutoff",
                                           "Filter - Resonance",
                                           "Filter - Drive",
                                           "Reverb - Send",
                                           "Reverb - Size",
                                           "Reverb - Decay",
                                           "Reveb - Diffusion",
                                           "Reverb - Mod Speed",
                                           "Reverb - Mod Depth",
                                           "Reverb - Freeze"};

const juce::String synthId ("Internal-Synthyuvo-9b6f12c5-b26ef015");
const juce::String drumId ("Internal-Drumyuvo-9267945b-f434e3bf");

juce::String bankText()
{
    return juce::String::fromUTF8 (BinaryData::default_xml, BinaryData::default_xmlSize);
}

juce::ValueTree bank()
{
    return juce::ValueTree::fromXml (bankText());
}

juce::ValueTree childOfType (const juce::ValueTree& parent, const juce::String& type)
{
    return parent.getChildWithName (juce::Identifier (type));
}

bool isUuidText (const juce::String& text)
{
    return text.length() == 32 && text.containsOnly ("0123456789abcdef");
}
} // namespace

TEST (DefaultPresetBank, IsAPresetBankOfSixteenPresetsAndFortyTwoMappings)
{
    const auto tree = bank();
    ASSERT_TRUE (tree.isValid());
    EXPECT_EQ (tree.getType().toString(), "PRESET_BANK");
    EXPECT_EQ (tree["name"].toString(), "Default Preset Bank");
    EXPECT_EQ (tree["id"].toString(), "0");
    EXPECT_EQ (tree["orientation"].toString(), "1");
    EXPECT_EQ (tree["focused"].toString(), "1");
    EXPECT_EQ (tree["position"].toString(), "0");
    EXPECT_FALSE (tree.hasProperty ("selected_id"));

    ASSERT_EQ (tree.getNumChildren(), 16);
    int mappings = 0;
    for (const auto& preset : tree)
    {
        EXPECT_EQ (preset.getType().toString(), "PRESET");
        for (const auto& child : preset)
            mappings += child.getType().toString() == "MAPPING";
    }
    EXPECT_EQ (mappings, 42);
}

TEST (DefaultPresetBank, WrittenAsTheProgramWritesBankFiles)
{
    const auto text = bankText();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PRESET_BANK "));
    // Saving the bank unchanged gives back the same text.
    EXPECT_EQ (bank().createXml()->toString(), text);
}

TEST (DefaultPresetBank, PluginsAndMidiOnlyPresets)
{
    const auto tree = bank();
    int synthPresets = 0, drumPresets = 0;
    juce::StringArray auxMidi;
    for (const auto& preset : tree)
    {
        const auto plugin = childOfType (preset, "PLUGIN");
        if (plugin.isValid())
        {
            synthPresets += plugin["id"].toString() == synthId && plugin["name"].toString() == "Synthyuvo";
            drumPresets += plugin["id"].toString() == drumId && plugin["name"].toString() == "Drumyuvo";
            continue;
        }
        for (const auto& mapping : preset)
            auxMidi.add (mapping["aux_midi"].toString());
    }
    EXPECT_EQ (synthPresets, 12);
    EXPECT_EQ (drumPresets, 1);
    EXPECT_EQ (auxMidi, juce::StringArray ({"e0 00 00", "b0 0f 00"}));

    const auto last = tree.getChild (15);
    EXPECT_EQ (last.getNumChildren(), 0);
}

TEST (DefaultPresetBank, ClickMappingSendsTheKeyR)
{
    int found = 0;
    for (const auto& preset : bank())
        for (const auto& mapping : preset)
            if (mapping.hasProperty ("key_command"))
            {
                ++found;
                EXPECT_EQ (mapping["key_command"].toString(), "R");
                EXPECT_EQ (mapping["type"].toString(), "21");
                EXPECT_EQ (mapping["button_event"].toString(), "1|6");
                EXPECT_EQ (childOfType (preset, "PLUGIN")["id"].toString(), synthId);
            }
    EXPECT_EQ (found, 1);
}

TEST (DefaultPresetBank, MappingsNameTheInstrumentParametersAtTheirIndices)
{
    for (const auto& preset : bank())
    {
        const auto pluginId = childOfType (preset, "PLUGIN")["id"].toString();
        const auto& names = pluginId == drumId ? drumParameterNames : synthParameterNames;
        int mappingsInPreset = 0;
        for (const auto& mapping : preset)
        {
            if (mapping.getType().toString() != "MAPPING")
                continue;
            ++mappingsInPreset;
            SCOPED_TRACE (preset["custom_preset_name"].toString() + " / " + mapping["name"].toString());
            const int type = mapping["type"];
            EXPECT_TRUE (type >= 16 && type <= 21);
            if (type <= 19)
            {
                EXPECT_EQ (juce::StringArray::fromTokens (mapping["points"].toString(), "|", "").size(), 8);
            }
            if (!mapping.hasProperty ("parameter_id"))
                continue;
            const int index = mapping["parameter_id"];
            ASSERT_TRUE (juce::isPositiveAndBelow (index, names.size()));
            EXPECT_EQ (mapping["parameter_name"].toString(), names[index]);
        }
        // The controller holds eight mapping slots per preset.
        EXPECT_LE (mappingsInPreset, 8);
    }
}

TEST (DefaultPresetBank, InstrumentStatesHoldEveryParameter)
{
    for (const auto& preset : bank())
    {
        const auto plugin = childOfType (preset, "PLUGIN");
        if (!plugin.isValid())
            continue;
        SCOPED_TRACE (preset["custom_preset_name"].toString());

        juce::MemoryBlock block;
        ASSERT_TRUE (block.fromBase64Encoding (plugin["state"].toString()));
        const auto state = juce::ValueTree::readFromData (block.getData(), block.getSize());
        ASSERT_TRUE (state.isValid());
        EXPECT_EQ (state.getType().toString(), plugin["name"].toString());
        EXPECT_EQ (state.getNumChildren(), plugin["name"].toString() == "Synthyuvo" ? 23 : 14);
        for (const auto& param : state)
        {
            EXPECT_EQ (param.getType().toString(), "PARAM");
            EXPECT_TRUE (param["id"].isString());
            EXPECT_TRUE (param["value"].isDouble());
        }
    }
}

TEST (DefaultPresetBank, IdsAreDistinctUuidTexts)
{
    std::set<juce::String> ids;
    int count = 0;
    for (const auto& preset : bank())
    {
        for (const auto& node : preset)
            if (node.getType().toString() == "MAPPING")
            {
                EXPECT_TRUE (isUuidText (node["id"].toString()));
                ids.insert (node["id"].toString());
                ++count;
            }
        EXPECT_TRUE (isUuidText (preset["id"].toString()));
        ids.insert (preset["id"].toString());
        ++count;
    }
    EXPECT_EQ ((int) ids.size(), count);
}
