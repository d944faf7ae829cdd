#include "processor/UsageEvents.h"

#include "core/IdentifiersAnalytics.h"
#include "core/IdentifiersModel.h"
#include "core/ModelViews.h"
#include "processor/KestrovaAudioProcessor.h"

UsageEvents::UsageEvents (KestrovaAudioProcessor& processor)
    : owner (processor)
{
}

UsageEvents::~UsageEvents()
{
    state.removeListener (this);
}

void UsageEvents::connect()
{
    owner.analytics = juce::Analytics::getInstance();
    owner.analytics->setUserId (owner.getUserId());
    if (owner.services.createAnalyticsDestination != nullptr)
        if (auto made = owner.services.createAnalyticsDestination())
        {
            destination = dynamic_cast<GoogleAnalyticsDestination*> (made.get());
            owner.analytics->addDestination (made.release());
        }

    state = owner.state;
    state.addListener (this);
}

void UsageEvents::updateConsent()
{
    if (destination != nullptr)
        destination->setConsent (model::Root (owner.state).analyticsEnabled());
}

void UsageEvents::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree == state && property == IDs::analytics_enabled)
        updateConsent();
}

void UsageEvents::logEvent (const juce::String& name,
                            const std::vector<std::pair<juce::String, juce::String>>& parameters,
                            int eventType)
{
    if (!model::Root (owner.state).analyticsEnabled() || owner.analytics == nullptr)
        return;

    juce::StringPairArray map (true);
    for (const auto& [key, value] : parameters)
        map.set (key, value);

    owner.analytics->logEvent (name, map, eventType);
}
