#include "processor/ProcessorServices.h"

#include "core/Log.h"
#include "link/BleAdapter.h"
#include "platform/ble/UnavailableBackend.h"
#include "platform/crash/CrashHandler.h"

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

void logCrashReport (const juce::String& report)
{
    logMessage (report);
}
} // namespace

ProcessorServices createDefaultProcessorServices()
{
    ProcessorServices services;
    services.createBluetoothAdapter = [] { return std::make_unique<LinkBluetoothAdapter>(); };
    services.installCrashHandler = [] { crash::installHandler (logCrashReport); };
    return services;
}
