#include "processor/AppUpdater.h"

#include "core/ApplicationInfo.h"

#include <BinaryData.h>

AppUpdater::AppUpdater (const juce::String& feedAddress, const juce::String& publicKey,
                        const update::ApplicationDetails& details,
                        std::unique_ptr<update::Updater> serviceToUse)
    : service (std::move (serviceToUse))
{
    service->setFeedAddress (feedAddress);
    service->setPublicKey (publicKey);
    service->setApplicationDetails (details);
    service->init();
}

AppUpdater::~AppUpdater()
{
    service->cleanUp();
}

void AppUpdater::checkForUpdatesWithoutWindow()
{
    service->checkWithoutWindow();
}

void AppUpdater::checkForUpdatesWithWindow()
{
    service->checkWithWindow();
}

void AppUpdater::setAutomaticCheckForUpdates (bool enabled)
{
    service->setAutomaticChecks (enabled);
    if (enabled)
        checkForUpdatesWithoutWindow();
}

std::unique_ptr<AppUpdater> createAppUpdater (std::unique_ptr<update::Updater> service)
{
    return std::make_unique<AppUpdater> (
        KESTROVA_UPDATE_FEED, juce::String::fromUTF8 (BinaryData::dsa_pub_pem, BinaryData::dsa_pub_pemSize),
        update::ApplicationDetails{ApplicationInfo::company, ApplicationInfo::name, ApplicationInfo::version},
        std::move (service));
}
