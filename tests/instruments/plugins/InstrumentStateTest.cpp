#include "tests/instruments/plugins/InstrumentTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using namespace instrument_test;

namespace
{
juce::ValueTree treeOf (const juce::MemoryBlock& block)
{
    return juce::ValueTree::readFromData (block.getData(), block.getSize());
}

juce::MemoryBlock blockOf (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream stream (block, false);
    tree.writeToStream (stream);
    return block;
}
} // namespace

TEST (InstrumentState, SavesChangesFromEveryRoad)
{
    SynthyuvoProcessor synth (SynthyuvoProcessor::getPluginDescription());
    setNotifying (synth.parameters, "harmonics", 0.8f);
    std::thread gestures ([&] { setPlain (synth.parameters, "timbre", 0.3f); });
    gestures.join();
    for (int i = 0; i < 5; ++i)
        setPlain (synth.parameters, "morph", 0.1f * static_cast<float> (i));

    SynthyuvoProcessor copy (SynthyuvoProcessor::getPluginDescription());
    restore (copy, stateOf (synth));
    EXPECT_EQ (values (copy), values (synth));
    EXPECT_FLOAT_EQ (valueOf (copy.parameters, "timbre"), 0.3f);
    EXPECT_FLOAT_EQ (valueOf (copy.parameters, "morph"), 0.4f);

    // A restored state saves again unchanged.
    setPlain (copy.parameters, "engine", 3.0f);
    SynthyuvoProcessor third (SynthyuvoProcessor::getPluginDescription());
    restore (third, stateOf (copy));
    EXPECT_EQ (values (third), values (copy));
}

TEST (InstrumentState, BlockListsEveryParameterByAscendingIdWithUntouchedDefaults)
{
    DrumyuvoProcessor drums (DrumyuvoProcessor::getPluginDescription());
    setPlain (drums.parameters, "cutoff", 0.3f);
    const auto tree = treeOf (stateOf (drums));
    EXPECT_EQ (tree.getType().toString(), "Drumyuvo");
    ASSERT_EQ (tree.getNumChildren(), 14);
    for (int i = 1; i < tree.getNumChildren(); ++i)
        EXPECT_LT (tree.getChild (i - 1)["id"].toString().compare (tree.getChild (i)["id"].toString()), 0);
    EXPECT_DOUBLE_EQ (static_cast<double> (tree.getChildWithProperty ("id", "size")["value"]), 2.0);
    EXPECT_NEAR (static_cast<double> (tree.getChildWithProperty ("id", "cutoff")["value"]), 0.3, 1.0e-6);
}

TEST (InstrumentState, SynthyuvoBlockChangesOnlyTheSharedTenOfDrumyuvo)
{
    SynthyuvoProcessor synth (SynthyuvoProcessor::getPluginDescription());
    for (auto* p : synth.getParameters())
        p->setValueNotifyingHost (0.67f);

    DrumyuvoProcessor drums (DrumyuvoProcessor::getPluginDescription());
    const auto before = values (drums);
    restore (drums, stateOf (synth));
    const auto after = values (drums);

    int changed = 0;
    for (int i = 0; i < 14; ++i)
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (drums.getParameters()[i])->paramID;
        if (i >= 4)
            EXPECT_FLOAT_EQ (after[size_t (i)], valueOf (synth.parameters, id)) << id;
        else
            EXPECT_EQ (after[size_t (i)], before[size_t (i)]) << id;
        changed += after[size_t (i)] != before[size_t (i)] ? 1 : 0;
    }
    EXPECT_EQ (changed, 10);
    EXPECT_EQ (treeOf (stateOf (drums)).getNumChildren(), 14);
}

TEST (InstrumentState, BadBlocksChangeNothing)
{
    SynthyuvoProcessor source (SynthyuvoProcessor::getPluginDescription());
    setNotifying (source.parameters, "cutoff", 0.2f);
    const auto valid = stateOf (source);

    juce::ValueTree nanTree ("Synthyuvo");
    nanTree.appendChild (juce::ValueTree ("PARAM", {{"id", "cutoff"}, {"value", std::nan ("")}}), nullptr);
    juce::ValueTree hugeTree ("Synthyuvo");
    hugeTree.appendChild (juce::ValueTree ("PARAM", {{"id", "resonance"}, {"value", 1.0e300}}), nullptr);

    // A count of children far beyond what the bytes hold, after a valid type name.
    juce::MemoryBlock hugeCount;
    hugeCount.append ("Synthyuvo", 10);
    const std::uint8_t counts[] = {1, 0, 4, 0xff, 0xff, 0xff, 0x7f};
    hugeCount.append (counts, sizeof (counts));

    struct Case
    {
        const char* name;
        juce::MemoryBlock block;
    };
    const Case cases[] = {
        {"empty", {}},
        {"truncated", juce::MemoryBlock (valid.getData(), valid.getSize() / 2)},
        {"huge count", hugeCount},
        {"not a number", blockOf (nanTree)},
        {"beyond a float", blockOf (hugeTree)},
    };
    for (const auto& c : cases)
    {
        SynthyuvoProcessor synth (SynthyuvoProcessor::getPluginDescription());
        setNotifying (synth.parameters, "resonance", 0.7f);
        const auto before = values (synth);
        synth.setStateInformation (c.block.getData(), static_cast<int> (c.block.getSize()));
        EXPECT_EQ (values (synth), before) << c.name;
        for (auto v : values (synth))
            EXPECT_TRUE (std::isfinite (v)) << c.name;
    }
}
