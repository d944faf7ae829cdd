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
    analytics = juce::Analytics::getInstance();
    analytics->setUserId (owner.getUserId());
    if (owner.program.getServices().createAnalyticsDestination != nullptr)
        if (auto made = owner.program.getServices().createAnalyticsDestination())
        {
            destination = dynamic_cast<GoogleAnalyticsDestination*> (made.get());
            analytics->addDestination (made.release());
        }

    state = owner.model.getState();
    state.addListener (this);
}

void UsageEvents::userIdChanged()
{
    if (analytics != nullptr)
        analytics->setUserId (owner.getUserId());
}

void UsageEvents::updateConsent()
{
    if (destination != nullptr)
        destination->setConsent (model::Root (owner.model.getState()).analyticsEnabled());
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
    if (!model::Root (owner.model.getState()).analyticsEnabled() || analytics == nullptr)
        return;

    juce::StringPairArray map (true);
    for (const auto& [key, value] : parameters)
        map.set (key, value);

    analytics->logEvent (name, map, eventType);
}
