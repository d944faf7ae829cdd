#include "processor/ProgramServices.h"

#include "core/Log.h"

namespace
{
ProcessorServices withDefaults (ProcessorServices services)
{
    if (services.clock == nullptr)
        services.clock = std::make_shared<ble::SystemClock>();
    if (services.executor == nullptr)
        services.executor = std::make_shared<ble::MessageThreadExecutor>();
    return services;
}
} // namespace

ProgramServices::ProgramServices (ProcessorServices servicesToUse)
    : services (withDefaults (std::move (servicesToUse)))
    , lookAndFeel (services.createLookAndFeel != nullptr ? services.createLookAndFeel() : nullptr)
    , logger (createLogger())
{
    if (services.createApplicationUpdate != nullptr)
        appUpdater = services.createApplicationUpdate();
}

ProgramServices::~ProgramServices()
{
    juce::Logger::setCurrentLogger (nullptr);
    if (lookAndFeel != nullptr && &juce::LookAndFeel::getDefaultLookAndFeel() == lookAndFeel.get())
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

void ProgramServices::makeLookAndFeelDefault()
{
    if (lookAndFeel != nullptr)
        juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel.get());
}

void ProgramServices::checkForApplicationUpdate()
{
    if (appUpdater != nullptr)
        appUpdater->checkForUpdatesWithoutWindow();
}

void ProgramServices::addStartUpNotice (StartUpNotice notice)
{
    startUpNotices.push_back (std::move (notice));
}

std::vector<StartUpNotice> ProgramServices::takeStartUpNotices()
{
    return std::exchange (startUpNotices, {});
}
