#include "processor/AppUpdater.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

namespace
{
class RecordingUpdater final : public update::Updater
{
public:
    explicit RecordingUpdater (juce::StringArray& callsToFill)
        : calls (callsToFill)
    {
    }

    void setFeedAddress (const juce::String& address) override { calls.add ("feed " + address); }
    void setPublicKey (const juce::String& pem) override
    {
        calls.add ("key");
        key = pem.toStdString();
    }
    void setApplicationDetails (const update::ApplicationDetails& d) override
    {
        calls.add ("details " + d.company + "/" + d.name + "/" + d.version);
    }
    void init() override { calls.add ("init"); }
    void checkWithoutWindow() override { calls.add ("check"); }
    void checkWithWindow() override { calls.add ("check with window"); }
    void setAutomaticChecks (bool enabled) override
    {
        calls.add (enabled ? "automatic on" : "automatic off");
    }
    void cleanUp() override { calls.add ("clean-up"); }

    std::string key;

private:
    juce::StringArray& calls;
};

TEST (AppUpdater, ConfiguresStartsAndCleansUpTheServiceInOrder)
{
    juce::StringArray calls;
    auto service = std::make_unique<RecordingUpdater> (calls);
    auto* recorder = service.get();

    auto updater = createAppUpdater (std::move (service));
    // The key goes over untouched, line ends included.
    EXPECT_EQ (recorder->key, std::string (BinaryData::dsa_pub_pem, (size_t) BinaryData::dsa_pub_pemSize));

    updater->checkForUpdatesWithoutWindow();
    updater->setAutomaticCheckForUpdates (true);
    updater->setAutomaticCheckForUpdates (false);
    updater.reset();

    EXPECT_EQ (calls, juce::StringArray ({"feed ", "key", "details Brivo Zuvuveriziz/Kestrova/0.12.3", "init",
                                          "check", "automatic on", "check", "automatic off", "clean-up"}));
}
} // namespace
