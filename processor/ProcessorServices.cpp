#include "processor/ProcessorServices.h"

#include "core/Log.h"
#include "hosting/InternalPluginFormat.h"
#include "link/BleAdapter.h"
#include "platform/ble/UnavailableBackend.h"
#include "platform/crash/CrashHandler.h"
#include "platform/input/Keyboard.h"
#include "platform/update/AppcastUpdater.h"
#include "processor/AppUpdater.h"
#include "processor/GoogleAnalyticsDestination.h"
#include "processor/SaveFailureReport.h"

namespace
{
// The adapter on this machine's Bluetooth backend, delivering on the message thread. Until a Linux
// backend exists it is the backend without Bluetooth, which reports the adapter as missing.
class LinkBluetoothAdapter final : public BluetoothAdapterHandle
{
public:
    // The processor listens through a handle of its own, so the adapter gets no listener here.
    LinkBluetoothAdapter()
        : adapter (nullptr, backend, executor, clock)
    {
    }

    juce::ValueTree getTree() override { return adapter.state; }

private:
    ble::MessageThreadExecutor executor;
    ble::SystemClock clock;
    ble::UnavailableBackend backend{executor};
    BleAdapter adapter;
};

// Key commands typed on this desktop.
class DesktopKeyboard final : public KeyboardOutput
{
public:
    void press (const juce::KeyPress& key) override { keyboard::simulateKeyPress (key, true); }
    void release (const juce::KeyPress& key) override { keyboard::simulateKeyPress (key, false); }
    void releaseHeldKeys() override { keyboard::releaseHeldKeys(); }
};

void logLine (const juce::String& line)
{
    logMessage (line);
}
} // namespace

ProcessorServices createDefaultProcessorServices()
{
    ProcessorServices services;
    services.createBluetoothAdapter = [] { return std::make_unique<LinkBluetoothAdapter>(); };
    // The report goes straight into this run's log file, which the processor opened just before.
    services.installCrashHandler = []
    {
        if (auto* log = dynamic_cast<juce::FileLogger*> (juce::Logger::getCurrentLogger()))
            crash::installHandler (log->getLogFile());
    };
    services.createApplicationUpdate = []
    {
        return createAppUpdater (std::make_unique<update::AppcastUpdater> (
            std::make_unique<update::AlertUpdateNotifier>(), logLine, update::AppcastUpdater::Options{}));
    };
    // Usage statistics go to the build's endpoint; a build without one sends nothing.
    if (juce::String (KESTROVA_ANALYTICS_ENDPOINT).isNotEmpty())
        services.createAnalyticsDestination = []
        {
            return std::make_unique<GoogleAnalyticsDestination> (juce::URL (KESTROVA_ANALYTICS_ENDPOINT),
                                                                 KESTROVA_ANALYTICS_TRACKING_ID,
                                                                 KESTROVA_ANALYTICS_APPLICATION_ID);
        };
    // The keyboard functions serve the whole program; their failures belong in the same log.
    keyboard::setLogSink (logLine);
    services.addPluginFormats = [] (juce::AudioPluginFormatManager& manager)
    { manager.addFormat (new InternalPluginFormat()); }; // the manager owns its formats
    services.alertUser = showWarningAlertAsync;
    services.keyboard = std::make_shared<DesktopKeyboard>();
    return services;
}
