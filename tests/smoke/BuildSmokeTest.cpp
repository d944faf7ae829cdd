#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

TEST (BuildSmoke, UserFolderIsPrivate)
{
    const auto data = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    EXPECT_TRUE (data.getFullPathName().startsWith ("/tmp/kestrova-test-"));
}
