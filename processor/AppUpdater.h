#pragma once

#include "platform/update/Updater.h"
#include "processor/ProcessorServices.h"

#include <memory>

// The program's thin hold on the update service: configures and starts it at construction, asks it
// for checks, and cleans it up at destruction.
class AppUpdater final : public ApplicationUpdate
{
public:
    AppUpdater (const juce::String& feedAddress, const juce::String& publicKey,
                const update::ApplicationDetails& details, std::unique_ptr<update::Updater> service);
    ~AppUpdater() override;

    void checkForUpdatesWithoutWindow() override;
    void checkForUpdatesWithWindow();
    void setAutomaticCheckForUpdates (bool enabled);

private:
    std::unique_ptr<update::Updater> service;

    JUCE_DECLARE_NON_COPYABLE (AppUpdater)
};

// The updater as this build configures it: its feed address (empty: no checks), the embedded public
// key and the application's details, over the given service.
std::unique_ptr<AppUpdater> createAppUpdater (std::unique_ptr<update::Updater> service);
