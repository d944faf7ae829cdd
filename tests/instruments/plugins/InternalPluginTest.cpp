#include "instruments/plugins/InternalPlugin.h"
#include "instruments/plugins/DrumyuvoProcessor.h"
#include "instruments/plugins/SynthyuvoProcessor.h"

#include <gtest/gtest.h>

namespace
{
const auto stereo = juce::AudioChannelSet::stereo();
const auto mono = juce::AudioChannelSet::mono();
} // namespace

TEST (InternalPlugin, DescriptionFollowsTheFlags)
{
    struct Case
    {
        bool generator, midi;
        const char* category;
        bool instrument;
        int inputs;
    };
    const Case cases[] = {
        {true, true, "Synth", true, 0},
        {true, false, "Generator", false, 0},
        {false, true, "Effect", false, 2},
        {false, false, "Effect", false, 2},
    };
    for (const auto& c : cases)
    {
        const auto d = InternalPlugin::getPluginDescription ("Thing:", c.generator, c.midi, stereo);
        SCOPED_TRACE (c.category);
        EXPECT_EQ (d.category, c.category);
        EXPECT_EQ (d.isInstrument, c.instrument);
        EXPECT_EQ (d.numInputChannels, c.inputs);
        EXPECT_EQ (d.numOutputChannels, 2);
    }
}

TEST (InternalPlugin, BuiltInDescriptionsCarryEveryField)
{
    for (const auto& d :
         {SynthyuvoProcessor::getPluginDescription(), DrumyuvoProcessor::getPluginDescription()})
    {
        const auto name = d.name;
        SCOPED_TRACE (name);
        EXPECT_TRUE (name == "Synthyuvo" || name == "Drumyuvo");
        EXPECT_EQ (d.descriptiveName, name);
        EXPECT_EQ (d.pluginFormatName, "Internal");
        EXPECT_EQ (d.category, "Synth");
        EXPECT_EQ (d.manufacturerName, "Brivo Zuvuveriziz");
        EXPECT_EQ (d.version, "0.12.3");
        EXPECT_EQ (d.fileOrIdentifier, name + ":");
        EXPECT_EQ (d.deprecatedUid, 0);
        EXPECT_EQ (d.uniqueId, name.hashCode());
        EXPECT_TRUE (d.isInstrument);
        EXPECT_EQ (d.numInputChannels, 0);
        EXPECT_EQ (d.numOutputChannels, 2);
        EXPECT_FALSE (d.hasSharedContainer);
    }
}

TEST (InternalPlugin, IdentifierSplitsAtTheFirstColonOnly)
{
    const auto made = InternalPlugin::getPluginDescription ("Drumyuvo:a:b", true, true, stereo);
    EXPECT_EQ (made.name, "Drumyuvo");
    EXPECT_EQ (made.fileOrIdentifier, "Drumyuvo:a:b");

    DrumyuvoProcessor drums (made);
    EXPECT_EQ (drums.getName(), "Drumyuvo");
    EXPECT_EQ (drums.getStateText(), "a:b");
    juce::PluginDescription reported;
    drums.fillInPluginDescription (reported);
    EXPECT_EQ (reported.fileOrIdentifier, "Drumyuvo:a:b");
    EXPECT_EQ (reported.createIdentifierString(), made.createIdentifierString());

    const auto noColon = InternalPlugin::getPluginDescription ("Plain", true, true, stereo);
    EXPECT_EQ (noColon.name, "Plain");
    EXPECT_EQ (noColon.fileOrIdentifier, "Plain:");
}

TEST (InternalPlugin, BusPropertiesAndLayoutCheck)
{
    const auto generator = InternalPlugin::getBusProperties (true, stereo);
    ASSERT_EQ (generator.inputLayouts.size(), 0);
    ASSERT_EQ (generator.outputLayouts.size(), 1);
    EXPECT_EQ (generator.outputLayouts[0].busName, "Output");
    EXPECT_TRUE (generator.outputLayouts[0].isActivatedByDefault);

    const auto effect = InternalPlugin::getBusProperties (false, stereo);
    ASSERT_EQ (effect.inputLayouts.size(), 1);
    EXPECT_EQ (effect.inputLayouts[0].busName, "Input");
    EXPECT_EQ (effect.outputLayouts[0].busName, "Output");

    SynthyuvoProcessor synth (SynthyuvoProcessor::getPluginDescription());
    EXPECT_EQ (synth.getBusCount (true), 0);
    EXPECT_EQ (synth.getBusCount (false), 1);

    struct Case
    {
        juce::Array<juce::AudioChannelSet> inputs, outputs;
        bool supported;
    };
    const Case cases[] = {
        {{}, {stereo}, true},
        {{mono}, {stereo, mono}, true},
        {{}, {mono}, false},
        {{stereo}, {}, false},
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses = c.inputs;
        layout.outputBuses = c.outputs;
        EXPECT_EQ (static_cast<InternalPlugin&> (synth).isBusesLayoutSupported (layout), c.supported);
    }
}

TEST (InternalPlugin, AnswersTheHostsSmallQuestions)
{
    DrumyuvoProcessor drums (DrumyuvoProcessor::getPluginDescription());
    SynthyuvoProcessor synth (SynthyuvoProcessor::getPluginDescription());
    EXPECT_FALSE (drums.hasEditor());
    EXPECT_TRUE (synth.hasEditor());
    EXPECT_TRUE (drums.acceptsMidi());
    EXPECT_TRUE (drums.producesMidi());
    EXPECT_EQ (drums.getTailLengthSeconds(), 0.0);
    drums.setCurrentProgram (3);
    EXPECT_EQ (drums.getCurrentProgram(), 0);
    EXPECT_EQ (drums.getNumPrograms(), 0);
    EXPECT_TRUE (drums.getProgramName (5).isEmpty());
}
