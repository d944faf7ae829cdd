#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <string>

namespace
{
// Tests never touch the real user's files: every process gets a home of its own.
void usePrivateHome()
{
    std::string pattern = "/tmp/kestrova-test-XXXXXX";
    if (mkdtemp (pattern.data()) == nullptr)
        return;

    const auto config = pattern + "/.config";
    juce::File (config).createDirectory();
    setenv ("HOME", pattern.c_str(), 1);
    setenv ("XDG_CONFIG_HOME", config.c_str(), 1);
}
} // namespace

int main (int argc, char** argv)
{
    usePrivateHome();
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
