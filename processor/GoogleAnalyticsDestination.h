#pragma once

#include <juce_analytics/juce_analytics.h>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

// Sends usage events to the analytics service's batch endpoint from a thread of its own: up to 20
// hit lines per POST, backing off while uploads fail. Events left at the end of a run are kept in
// "analytics_events.xml" in the application's data folder and sent first in the next run. Nothing
// leaves the machine, and nothing is kept, unless the user has agreed.
class GoogleAnalyticsDestination : public juce::ThreadedAnalyticsDestination
{
public:
    static constexpr int maximumPeriodMs = 60 * 60 * 1000;
    // How long an upload may wait for the service: it bounds how long shutting down waits for one.
    static constexpr int defaultUploadTimeoutMs = 5000;

    GoogleAnalyticsDestination (const juce::URL& batchEndpoint, const juce::String& trackingIdToUse,
                                const juce::String& applicationIdToUse, int basePeriodMsToUse = 1000,
                                int uploadTimeoutMsToUse = defaultUploadTimeoutMs);
    ~GoogleAnalyticsDestination() override;

    // Until told, uploads wait; once refused, queued events are dropped unsent and none are kept.
    void setConsent (bool given);

    int getBatchPeriodMs() const { return periodMs; }
    juce::File getSavedEventsFile() const { return savedEventsFile; }

    // The period after an upload: the base after a delivery, doubled after a failure, at most an hour.
    static int getNextPeriodMs (int currentMs, bool delivered, int baseMs);

    int getMaximumBatchSize() override { return 20; }
    bool logBatchedEvents (const juce::Array<AnalyticsEvent>& events) override;
    void stopLoggingEvents() override;

private:
    enum class Consent
    {
        unknown,
        given,
        refused
    };

    void saveUnloggedEvents (const std::deque<AnalyticsEvent>& eventsToSave) override;
    void restoreUnloggedEvents (std::deque<AnalyticsEvent>& restoredEventQueue) override;

    juce::String formatHitLine (const AnalyticsEvent& event) const;

    const juce::URL endpoint;
    const juce::String trackingId, applicationId;
    const int basePeriodMs;
    const int uploadTimeoutMs;
    std::atomic<int> periodMs;
    std::atomic<Consent> consent{Consent::unknown};
    juce::CriticalSection webStreamCreation;
    bool shouldExit = false;
    std::unique_ptr<juce::WebInputStream> webStream;
    juce::File savedEventsFile;

    JUCE_DECLARE_WEAK_REFERENCEABLE (GoogleAnalyticsDestination)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GoogleAnalyticsDestination)
};

// The events kept in a saved-events file, in file order; nothing when it is not one (missing, damaged,
// another root), so that it is left in place.
std::optional<std::vector<juce::AnalyticsDestination::AnalyticsEvent>>
readSavedEvents (const juce::File& file);
