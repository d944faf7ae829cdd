#pragma once

#include "platform/update/UpdateNotifier.h"
#include "platform/update/Updater.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

namespace update
{
// Reads the appcast feed over HTTP and tells the user of a newer version; it downloads and installs
// nothing. Each check runs on a thread of its own and reports back on the message thread.
class AppcastUpdater final : public Updater, private juce::Timer
{
public:
    struct Options
    {
        int connectTimeoutMs = 10000;
        int totalTimeoutMs = 30000;
        int maxFeedBytes = 1024 * 1024;
    };

    using LogSink = std::function<void (const juce::String&)>;

    // Reads the feed's bytes as an XML document; nothing when they are not one. The framework's own
    // reader never returns from some documents, so the program hands in its guarded one.
    using FeedReader = std::function<std::unique_ptr<juce::XmlElement> (const juce::MemoryBlock&)>;

    // The sink and the reader are called from the check thread.
    AppcastUpdater (std::unique_ptr<UpdateNotifier> notifier, LogSink log, FeedReader readFeed,
                    Options options);
    ~AppcastUpdater() override;

    void setFeedAddress (const juce::String& address) override;
    void setPublicKey (const juce::String& pem) override;
    void setApplicationDetails (const ApplicationDetails& details) override;
    void init() override;
    void checkWithoutWindow() override;
    void checkWithWindow() override;
    void setAutomaticChecks (bool enabled) override;
    void cleanUp() override;

    // True from the start of a check until its thread has ended.
    bool isChecking() const;

    // Nothing is downloaded, so the key is only kept.
    const juce::String& getPublicKey() const { return publicKey; }

private:
    class CheckThread;
    struct Outcome;

    void startCheck (bool withWindow);
    void deliver (const Outcome& outcome, bool withWindow);
    void timerCallback() override;

    std::unique_ptr<UpdateNotifier> notifier;
    LogSink log;
    FeedReader readFeed;
    const Options options;

    juce::String feedAddress;
    juce::String publicKey;
    ApplicationDetails details;
    bool initialised = false;
    bool cleanedUp = false;
    bool reportedMissingFeed = false;
    std::unique_ptr<CheckThread> checkThread;

    JUCE_DECLARE_WEAK_REFERENCEABLE (AppcastUpdater)
    JUCE_DECLARE_NON_COPYABLE (AppcastUpdater)
};
} // namespace update
