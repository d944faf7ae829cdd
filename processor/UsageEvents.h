#pragma once

#include "processor/GoogleAnalyticsDestination.h"
#include "processor/UsageLog.h"

#include <juce_analytics/juce_analytics.h>
#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class ProcessorModel;

// Usage events through the analytics singleton, sent only while the user has agreed. The
// destination hears of the user's answer ("analytics_enabled") at every restore and change.
class UsageEvents final : public UsageLog, private juce::ValueTree::Listener
{
public:
    // The destination comes from the factory when connected; without a factory, events go nowhere.
    UsageEvents (ProcessorModel& model,
                 std::function<std::unique_ptr<juce::AnalyticsDestination>()> createDestination);
    ~UsageEvents() override;

    // Links the singleton to the user id and to the destination the services make.
    void connect();

    // Sends the user id the model holds now with the events that follow.
    void userIdChanged();

    // Tells the destination the answer the model holds now.
    void updateConsent();

    void logEvent (const juce::String& name,
                   const std::vector<std::pair<juce::String, juce::String>>& parameters,
                   int eventType) override;

private:
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    ProcessorModel& model;
    const std::function<std::unique_ptr<juce::AnalyticsDestination>()> createDestination;
    // The singleton, once connected.
    juce::Analytics* analytics = nullptr;
    juce::ValueTree state;
    juce::WeakReference<GoogleAnalyticsDestination> destination;
};
