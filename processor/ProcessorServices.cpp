#include "processor/ProcessorServices.h"

#include "core/Log.h"
#include "hosting/InternalPluginFormat.h"
#include "link/BleAdapter.h"
#include "platform/ble/UnavailableBackend.h"
#include "platform/ble/bluez/BluezBackend.h"
#include "platform/crash/CrashHandler.h"
#include "platform/input/Keyboard.h"
#include "platform/update/AppcastUpdater.h"
#include "processor/AppUpdater.h"
#include "processor/GoogleAnalyticsDestination.h"
#include "processor/SaveFailureReport.h"
#include "sim/SimController.h"
#include "sim/SimulatedBluetooth.h"

namespace
{
void logLine (const juce::String& line)
{
    logMessage (line);
}

// One simulated controller in range that advertises twice a second, for trying the program without
// Bluetooth.
class SimulatedRadio final : private juce::Timer
{
public:
    static constexpr ble::Address controllerAddress = 0x00'0b'57'00'00'01;

    explicit SimulatedRadio (ble::Executor& executor)
        : radio (executor)
        , controller (radio.addPeer (controllerAddress, "Yuvo"))
    {
        startTimer (500);
    }

    ble::Backend& backend() { return radio; }

private:
    void timerCallback() override { radio.advertise (controllerAddress); }

    sim::SimulatedBluetooth radio;
    sim::SimController controller;
};

// The adapter on the backend KESTROVA_BLUETOOTH chooses: "sim" for the simulated controller, "none"
// for none; unset, BlueZ when the system bus is there (it reports a missing adapter itself).
class LinkBluetoothAdapter final : public BluetoothAdapterHandle
{
public:
    // The processor listens through a handle of its own, so the adapter gets no listener here.
    LinkBluetoothAdapter()
        : backend (chooseBackend())
        , adapter (nullptr, chosen(), executor, clock)
    {
    }

    juce::ValueTree getTree() override { return adapter.state; }

private:
    std::unique_ptr<ble::Backend> chooseBackend()
    {
        const auto choice = juce::SystemStats::getEnvironmentVariable ("KESTROVA_BLUETOOTH", {});

        if (choice == "sim")
        {
            simulated = std::make_unique<SimulatedRadio> (executor);
            return nullptr;
        }

        if (choice != "none")
        {
            if (choice.isNotEmpty())
                logMessage ("Bluetooth: KESTROVA_BLUETOOTH={} is not known; using the system's Bluetooth", choice);
            if (auto bluez = ble::createBluezBackend (executor, {ble::BluezOptions{}.callTimeoutMs, logLine}))
                return bluez;
        }

        return std::make_unique<ble::UnavailableBackend> (executor);
    }

    ble::Backend& chosen() { return backend != nullptr ? *backend : simulated->backend(); }

    ble::MessageThreadExecutor executor;
    ble::SystemClock clock;
    std::unique_ptr<SimulatedRadio> simulated;
    std::unique_ptr<ble::Backend> backend;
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
