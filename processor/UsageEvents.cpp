#include "processor/UsageEvents.h"

#include "core/IdentifiersAnalytics.h"
#include "core/IdentifiersModel.h"
#include "core/ModelViews.h"
#include "processor/ProcessorModel.h"

UsageEvents::UsageEvents (ProcessorModel& modelToUse,
                          std::function<std::unique_ptr<juce::AnalyticsDestination>()> destinationFactory)
    : model (modelToUse)
    , createDestination (std::move (destinationFactory))
{
}

UsageEvents::~UsageEvents()
{
    state.removeListener (this);
}

void UsageEvents::connect()
{
    analytics = juce::Analytics::getInstance();
    analytics->setUserId (model.getUserId());
    if (createDestination != nullptr)
        if (auto made = createDestination())
        {
            destination = dynamic_cast<GoogleAnalyticsDestination*> (made.get());
            analytics->addDestination (made.release());
        }

    state = model.getState();
    state.addListener (this);
}

void UsageEvents::userIdChanged()
{
    if (analytics != nullptr)
        analytics->setUserId (model.getUserId());
}

void UsageEvents::updateConsent()
{
    if (destination != nullptr)
        destination->setConsent (model::Root (model.getState()).analyticsEnabled());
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
    if (!model::Root (model.getState()).analyticsEnabled() || analytics == nullptr)
        return;

    juce::StringPairArray map (true);
    for (const auto& [key, value] : parameters)
        map.set (key, value);

    analytics->logEvent (name, map, eventType);
}
