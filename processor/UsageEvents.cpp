#include "processor/UsageEvents.h"

#include "core/IdentifiersAnalytics.h"
#include "core/IdentifiersModel.h"
#include "processor/KestrovaAudioProcessor.h"

UsageEvents::UsageEvents (KestrovaAudioProcessor& processor)
    : owner (processor)
{
}

void UsageEvents::connect()
{
    owner.analytics = juce::Analytics::getInstance();
    owner.analytics->setUserId (owner.getUserId());
    if (owner.services.createAnalyticsDestination != nullptr)
        if (auto destination = owner.services.createAnalyticsDestination())
            owner.analytics->addDestination (destination.release());
}

void UsageEvents::logEvent (const juce::String& name,
                            const std::vector<std::pair<juce::String, juce::String>>& parameters,
                            int eventType)
{
    if (!(bool) owner.state[IDs::analytics_enabled] || owner.analytics == nullptr)
        return;

    juce::StringPairArray map (true);
    for (const auto& [key, value] : parameters)
        map.set (key, value);

    owner.analytics->logEvent (name, map, eventType);
}
