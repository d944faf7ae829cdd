#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
// Tests never touch the real user's files: every process gets a home of its own, removed when the
// process ends so that runs leave nothing behind in /tmp.
class PrivateHome
{
public:
    PrivateHome()
    {
        std::string pattern = "/tmp/kestrova-test-XXXXXX";
        if (mkdtemp (pattern.data()) == nullptr)
            return;

        folder = pattern;
        const auto config = folder / ".config";
        std::filesystem::create_directories (config);
        setenv ("HOME", folder.c_str(), 1);
        setenv ("XDG_CONFIG_HOME", config.c_str(), 1);
    }

    ~PrivateHome()
    {
        if (!folder.empty())
        {
            std::error_code ignored;
            std::filesystem::remove_all (folder, ignored);
        }
    }

private:
    std::filesystem::path folder;
};
} // namespace

int main (int argc, char** argv)
{
    const PrivateHome home;
    // Audio devices open on ALSA's null device, never through whatever plug-ins (a sound server's,
    // JACK's) the machine's configuration would load; the programs the tests start inherit this.
    setenv ("ALSA_CONFIG_PATH", KESTROVA_TEST_ALSA_CONFIG, 1);
    testing::InitGoogleTest (&argc, argv);
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    return result;
}
