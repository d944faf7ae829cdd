#include "tests/support/PrivateHome.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

int main (int argc, char** argv)
{
    const PrivateHome home{"kestrova-test"};
    // Audio devices open on ALSA's null device, never through whatever plug-ins (a sound server's,
    // JACK's) the machine's configuration would load; the programs the tests start inherit this.
    setenv ("ALSA_CONFIG_PATH", test_paths::alsaConfig, 1);
    testing::InitGoogleTest (&argc, argv);
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    return result;
}
