#include "processor/ProcessorServices.h"

#include "core/Log.h"
#include "core/ProgramEnvironment.h"
#include "core/TextFileCheck.h"
#include "hosting/InternalPluginFormat.h"
#include "link/BleAdapter.h"
#include "link/MessageIds.h"
#include "platform/ble/UnavailableBackend.h"
#include "platform/ble/bluez/BluezBackend.h"
#include "platform/crash/CrashHandler.h"
#include "platform/input/Keyboard.h"
#include "platform/update/AppcastUpdater.h"
#include "processor/AppUpdater.h"
#include "processor/BackgroundAlerts.h"
#include "processor/GoogleAnalyticsDestination.h"
#include "processor/KestrovaAudioProcessor.h"
#include "sim/SimController.h"
#include "sim/SimulatedBluetooth.h"

#include <cmath>

namespace
{
void logLine (const juce::String& line)
{
    logMessage (line);
}

// One simulated controller in range, set to autoconnect, for trying the program without Bluetooth: it
// advertises twice a second and, once connected, sweeps its first movement slowly up and down and
// presses its next-preset button now and then.
class SimulatedRadio final : private juce::Timer
{
public:
    static constexpr ble::Address controllerAddress = 0x00'0b'57'00'00'01;
    static constexpr int tickMs = 20;
    static constexpr int advertiseTicks = 500 / tickMs;
    static constexpr int sweepTicks = 8000 / tickMs;
    static constexpr int clickTicks = 15000 / tickMs;

    explicit SimulatedRadio (ble::Executor& executor)
        : radio (executor)
        , controller (radio.addPeer (controllerAddress, "Yuvo"))
    {
        startTimer (tickMs);
    }

    ble::Backend& backend() { return radio; }

private:
    void timerCallback() override
    {
        ++ticks;
        if (ticks % advertiseTicks == 0)
            radio.advertise (controllerAddress);

        // Notifications reach the program only once it has enabled them.
        if (!controller.getPeer().isConnected())
            return;

        const auto phase = (float) (ticks % sweepTicks) / (float) sweepTicks;
        controller.send (sim::SimController::gesturePacket ({{16, 1.0f - std::abs (2.0f * phase - 1.0f)}}));
        if (ticks % clickTicks == 0)
            controller.send (sim::SimController::packet (Yuvo::MessageId::nextPreset));
    }

    sim::SimulatedBluetooth radio;
    sim::SimController controller;
    int ticks = 0;
};

// The adapter on the backend KESTROVA_BLUETOOTH chooses: "sim" for the simulated controller; unset,
// BlueZ when the system bus is there (it reports a missing adapter itself).
class LinkBluetoothAdapter final : public BluetoothAdapterHandle
{
public:
    LinkBluetoothAdapter()
        : backend (chooseBackend())
        , handle (createBluetoothAdapterHandle (
              chosen(), executor, clock,
              simulated != nullptr
                  ? juce::StringArray (BleAdapter::addressToText (SimulatedRadio::controllerAddress))
                  : juce::StringArray()))
    {
    }

    juce::ValueTree getTree() override { return handle->getTree(); }
    BleAdapter* getAdapter() override { return handle->getAdapter(); }
    juce::StringArray getAutoconnectAddresses() const override { return handle->getAutoconnectAddresses(); }

private:
    std::unique_ptr<ble::Backend> chooseBackend()
    {
        const auto choice = readEnvironmentText ("KESTROVA_BLUETOOTH");

        if (choice == "sim")
        {
            simulated = std::make_unique<SimulatedRadio> (executor);
            return nullptr;
        }

        if (choice.isNotEmpty())
            logMessage ("Bluetooth: KESTROVA_BLUETOOTH={} is not known; using the system's Bluetooth",
                        choice);
        if (auto bluez = ble::createBluezBackend (executor, {ble::BluezOptions{}.callTimeoutMs, logLine}))
            return bluez;

        return std::make_unique<ble::UnavailableBackend> (executor);
    }

    ble::Backend& chosen() { return backend != nullptr ? *backend : simulated->backend(); }

    ble::MessageThreadExecutor executor;
    ble::SystemClock clock;
    std::unique_ptr<SimulatedRadio> simulated;
    std::unique_ptr<ble::Backend> backend;
    std::unique_ptr<BluetoothAdapterHandle> handle;
};

} // namespace

ProcessorServices createDefaultProcessorServices()
{
    ProcessorServices services;
    useAlsaVirtualMidi (services);
    services.createBluetoothAdapter = []() -> std::unique_ptr<BluetoothAdapterHandle>
    {
        // Bluetooth switched off by the user: no adapter is asked for, so none is missed or warned of.
        if (readEnvironmentText ("KESTROVA_BLUETOOTH") == "none")
        {
            logMessage ("Bluetooth: switched off (KESTROVA_BLUETOOTH=none)");
            return nullptr;
        }
        return std::make_unique<LinkBluetoothAdapter>();
    };
    // The report goes straight into this run's log file, which the processor opened just before.
    services.installCrashHandler = []
    {
        if (auto* log = dynamic_cast<juce::FileLogger*> (juce::Logger::getCurrentLogger()))
            crash::installHandler (log->getLogFile().getFullPathName().toStdString());
    };
    services.createApplicationUpdate = []
    {
        return createAppUpdater (std::make_unique<update::AppcastUpdater> (
            std::make_unique<update::AlertUpdateNotifier>(), logLine, parseXmlBytesFromOutside,
            update::AppcastUpdater::Options{}));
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
    services.keyboard =
        createDesktopKeyboard (getLogFolder().getChildFile ("Kestrova.keys"), services.alertUser);
    return services;
}

// Beside the services it uses, so that a program that builds its own (a fuzz target) links none of
// these, the crash handler's hook on every thread start among them.
KestrovaAudioProcessor::KestrovaAudioProcessor()
    : KestrovaAudioProcessor (createDefaultProcessorServices())
{
}
