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

    // The status-change handler of a watcher, told through the executor like a system's would be.
    class StatusReporter
    {
    public:
        explicit StatusReporter (Executor& executorToUse)
            : executor (executorToUse)
        {
        }

        Subscription add (std::function<void()> handlerToCall)
        {
            *handler = std::move (handlerToCall);
            return Subscription (
                [weak = std::weak_ptr<std::function<void()>> (handler)]
                {
                    if (auto strong = weak.lock())
                        *strong = {};
                });
        }

        void report() const
        {
            executor.post (
                [weak = std::weak_ptr<std::function<void()>> (handler)]
                {
                    // A copy: the handler may revoke itself while it runs.
                    if (auto strong = weak.lock(); strong != nullptr && *strong)
                    {
                        auto handlerToCall = *strong;
                        handlerToCall();
                    }
                });
        }

    private:
        Executor& executor;
        std::shared_ptr<std::function<void()>> handler = std::make_shared<std::function<void()>>();
    };

    // Watchers that start and stop but never report a device.
    class SilentAdvertisementWatcher final : public AdvertisementWatcher
    {
    public:
        explicit SilentAdvertisementWatcher (Executor& executor)
            : reporter (executor)
        {
        }

        AdvertisementWatcherStatus getStatus() const override { return status; }
        void setActiveScanning (bool) override {}
        void start() override
        {
            status = AdvertisementWatcherStatus::started;
            reporter.report();
        }
        void stop() override
        {
            status = AdvertisementWatcherStatus::stopped;
            reporter.report();
        }
        Subscription onReceived (std::function<void (const Advertisement&)>) override { return {}; }
        Subscription onStatusChanged (std::function<void()> handler) override
        {
            return reporter.add (std::move (handler));
        }

    private:
        AdvertisementWatcherStatus status = AdvertisementWatcherStatus::created;
        StatusReporter reporter;
    };

    class SilentDeviceWatcher final : public DeviceWatcher
    {
    public:
        explicit SilentDeviceWatcher (Executor& executor)
            : reporter (executor)
        {
        }

        DeviceWatcherStatus getStatus() const override { return status; }
        void start() override
        {
            status = DeviceWatcherStatus::enumerationCompleted;
            reporter.report();
        }
        void stop() override
        {
            status = DeviceWatcherStatus::stopped;
            reporter.report();
        }
        Subscription onAdded (std::function<void (const DeviceInformation&)>) override { return {}; }
        Subscription onRemoved (std::function<void (const juce::String&)>) override { return {}; }
        Subscription onStatusChanged (std::function<void()> handler) override
        {
            return reporter.add (std::move (handler));
        }

    private:
        DeviceWatcherStatus status = DeviceWatcherStatus::created;
        StatusReporter reporter;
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
    return std::make_unique<SilentAdvertisementWatcher> (executor);
}

std::unique_ptr<DeviceWatcher> UnavailableBackend::createPairedDeviceWatcher()
{
    return std::make_unique<SilentDeviceWatcher> (executor);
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
