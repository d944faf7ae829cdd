#include "tests/instruments/plugins/InstrumentTestSupport.h"

#include <BinaryData.h>

#include <gtest/gtest.h>

using namespace instrument_test;

TEST (InstrumentParameters, ListsInStoredOrder)
{
    SynthyuvoProcessor synth (SynthyuvoProcessor::getPluginDescription());
    DrumyuvoProcessor drums (DrumyuvoProcessor::getPluginDescription());
    ASSERT_EQ (synth.getParameters().size(), 23);
    ASSERT_EQ (drums.getParameters().size(), 14);

    // Presets address parameters by these positions.
    struct Case
    {
        juce::AudioProcessor& processor;
        int index;
        const char* name;
    };
    const Case cases[] = {
        {synth, 0, "Arp - Mode"},       {synth, 2, "Arp - Rate"},         {synth, 3, "Arp - On/Off"},
        {synth, 5, "Harmonics"},        {synth, 8, "Pitch Bend"},         {synth, 9, "Filter - Cutoff"},
        {synth, 12, "Reverb - Send"},   {synth, 15, "Reveb - Diffusion"}, {synth, 18, "Reverb - Freeze"},
        {synth, 21, "Sustain"},         {synth, 22, "Release"},           {drums, 0, "Drum #1"},
        {drums, 2, "Select Drum #1"},   {drums, 4, "Filter - Cutoff"},    {drums, 7, "Reverb - Send"},
        {drums, 13, "Reverb - Freeze"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.processor.getParameters()[c.index]->getName (64), c.name) << c.index;
}

TEST (InstrumentParameters, DefaultBankMappingsNameTheParameterAtTheirIndex)
{
    SynthyuvoProcessor synth (SynthyuvoProcessor::getPluginDescription());
    DrumyuvoProcessor drums (DrumyuvoProcessor::getPluginDescription());
    const auto bank = juce::ValueTree::fromXml (
        juce::String::fromUTF8 (BinaryData::default_xml, BinaryData::default_xmlSize));
    int checked = 0;
    for (const auto& preset : bank)
    {
        const auto plugin = preset.getChildWithName ("PLUGIN");
        if (!plugin.isValid())
            continue;
        juce::AudioProcessor& target = plugin["id"].toString().contains ("Drumyuvo")
                                           ? static_cast<juce::AudioProcessor&> (drums)
                                           : synth;
        for (const auto& mapping : preset)
        {
            if (!mapping.hasType ("MAPPING") || !mapping.hasProperty ("parameter_id"))
                continue;
            const auto index = static_cast<int> (mapping["parameter_id"]);
            ASSERT_LT (index, target.getParameters().size());
            EXPECT_EQ (target.getParameters()[index]->getName (64), mapping["parameter_name"].toString());
            ++checked;
        }
    }
    EXPECT_GT (checked, 30);
}

TEST (InstrumentParameters, SnapToTheHundredthGridAndShowTwoDecimals)
{
    SynthyuvoProcessor synth (SynthyuvoProcessor::getPluginDescription());
    auto& state = synth.parameters;

    struct Case
    {
        const char* id;
        float request; // in range units
        float value;
        const char* text;
    };
    const Case cases[] = {
        {"size", 2.0f, 2.0025f, "2.00"},        {"size", 1.99f, 1.9925f, "1.99"},
        {"size", 3.998f, 4.0f, "4.00"},         {"reverb_decay", 0.995f, 0.9999f, "1.00"},
        {"reverb_decay", 0.99f, 0.99f, "0.99"}, {"modSpeed", 0.0f, 0.01f, "0.01"},
        {"engine", 5.99f, 5.99f, "5.99"},       {"pitch_bend", -48.0f, -48.0f, "-48.00"},
        {"harmonics", -1.0f, 0.0f, "0.00"},     {"harmonics", 0.5f, 0.5f, "0.50"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + juce::String (c.request));
        setNotifying (state, c.id, c.request);
        EXPECT_NEAR (valueOf (state, c.id), c.value, 1.0e-5f);
        EXPECT_EQ (parameter (state, c.id).getCurrentValueAsText(), c.text);
    }

    auto& freeze = parameter (state, "freeze");
    EXPECT_EQ (freeze.getCurrentValueAsText(), "Off");
    freeze.setValueNotifyingHost (freeze.getValueForText ("YES"));
    EXPECT_EQ (freeze.getCurrentValueAsText(), "On");
    EXPECT_EQ (valueOf (state, "freeze"), 1.0f);
}
