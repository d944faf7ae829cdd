#include "core/TreeHelpers.h"

#include <gtest/gtest.h>

namespace
{
struct Recorder : juce::ValueTree::Listener
{
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree& child) override
    {
        events.push_back ("+" + child.getType().toString());
    }

    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree& child, int) override
    {
        events.push_back ("-" + child.getType().toString());
    }

    std::vector<juce::String> events;
};
} // namespace

TEST (TreeHelpers, PostCommandChildIsSeenAddedAndRemovedOnceEach)
{
    juce::ValueTree device ("BLUETOOTH_DEVICE");
    device.appendChild (juce::ValueTree ("SERVICE"), nullptr);
    Recorder recorder;
    device.addListener (&recorder);

    postCommandChild (device, "DISCOVER_SERVICES");
    EXPECT_EQ (recorder.events, (std::vector<juce::String>{"+DISCOVER_SERVICES", "-DISCOVER_SERVICES"}));
    EXPECT_EQ (device.getNumChildren(), 1);

    postCommandChild ({}, "DISCOVER_SERVICES");
    EXPECT_EQ (recorder.events.size(), 2u);
    device.removeListener (&recorder);
}

TEST (TreeHelpers, SiblingIsSoloedLooksAtTheOtherChildrenOnly)
{
    juce::ValueTree preset ("PRESET");
    juce::ValueTree first ("MAPPING");
    juce::ValueTree second ("MAPPING");
    preset.appendChild (first, nullptr);
    preset.appendChild (second, nullptr);

    EXPECT_FALSE (siblingIsSoloed (first));

    first.setProperty ("solo", true, nullptr);
    EXPECT_FALSE (siblingIsSoloed (first));
    EXPECT_TRUE (siblingIsSoloed (second));

    // An equal copy is still another node.
    preset.appendChild (first.createCopy(), nullptr);
    EXPECT_TRUE (siblingIsSoloed (first));

    EXPECT_FALSE (siblingIsSoloed (juce::ValueTree ("MAPPING").setProperty ("solo", true, nullptr)));
    EXPECT_FALSE (siblingIsSoloed ({}));
}
