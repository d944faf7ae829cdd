#include "platform/ble/UnavailableBackend.h"

namespace ble
{
namespace
{
    template <typename Value>
    void completeLater (Executor& executor, Completion<Value> completion, Value value)
    {
        executor.post ([completion = std::move (completion), value = std::move (value)]
                       { completion (AsyncStatus::completed, value); });
    }

    // Watchers that start and stop but never report anything.
    class SilentAdvertisementWatcher final : public AdvertisementWatcher
    {
    public:
        AdvertisementWatcherStatus getStatus() const override { return status; }
        void setActiveScanning (bool) override {}
        bool start() override
        {
            status = AdvertisementWatcherStatus::started;
            return true;
        }
        void stop() override { status = AdvertisementWatcherStatus::stopped; }
        Subscription onReceived (std::function<void (const Advertisement&)>) override { return {}; }

    private:
        AdvertisementWatcherStatus status = AdvertisementWatcherStatus::created;
    };

    class SilentDeviceWatcher final : public DeviceWatcher
    {
    public:
        DeviceWatcherStatus getStatus() const override { return status; }
        bool start() override
        {
            status = DeviceWatcherStatus::enumerationCompleted;
            return true;
        }
        void stop() override { status = DeviceWatcherStatus::stopped; }
        Subscription onAdded (std::function<void (const DeviceInformation&)>) override { return {}; }
        Subscription onRemoved (std::function<void (const juce::String&)>) override { return {}; }

    private:
        DeviceWatcherStatus status = DeviceWatcherStatus::created;
    };
} // namespace

UnavailableBackend::UnavailableBackend (Executor& executorToUse)
    : executor (executorToUse)
{
}

void UnavailableBackend::findAdapters (Completion<int> completion)
{
    completeLater (executor, std::move (completion), 0);
}

void UnavailableBackend::getDefaultAdapter (Completion<std::shared_ptr<Adapter>> completion)
{
    completeLater (executor, std::move (completion), std::shared_ptr<Adapter>());
}

std::unique_ptr<AdvertisementWatcher> UnavailableBackend::createAdvertisementWatcher()
{
    return std::make_unique<SilentAdvertisementWatcher>();
}

std::unique_ptr<DeviceWatcher> UnavailableBackend::createPairedDeviceWatcher()
{
    return std::make_unique<SilentDeviceWatcher>();
}

void UnavailableBackend::deviceFromAddress (Address, Completion<std::shared_ptr<Device>> completion)
{
    completeLater (executor, std::move (completion), std::shared_ptr<Device>());
}

void UnavailableBackend::deviceFromId (const juce::String&, Completion<std::shared_ptr<Device>> completion)
{
    completeLater (executor, std::move (completion), std::shared_ptr<Device>());
}

void UnavailableBackend::sessionFromDeviceId (const juce::String&,
                                              Completion<std::shared_ptr<GattSession>> completion)
{
    completeLater (executor, std::move (completion), std::shared_ptr<GattSession>());
}
} // namespace ble
