#include "platform/ble/bluez/BluezBackend.h"

#include "platform/ble/bluez/BluezDiscovery.h"
#include "platform/ble/bluez/BluezGatt.h"

namespace ble
{
namespace
{
    using namespace bluez;

    class BluezBackend final : public ble::Backend
    {
    public:
        explicit BluezBackend (std::shared_ptr<BluezBus> busToUse)
            : bus (std::move (busToUse))
        {
        }

        void findAdapters (Completion<int> completion) override
        {
            whenLoaded ([completion = std::move (completion)] (BluezBus& loaded)
                        {
                            completion (AsyncStatus::completed,
                                        static_cast<int> (loaded.pathsWith (interfaces::adapter).size()));
                        });
        }

        void getDefaultAdapter (Completion<std::shared_ptr<Adapter>> completion) override
        {
            whenLoaded (
                [completion = std::move (completion)] (BluezBus& loaded)
                {
                    const auto path = defaultAdapterPath (loaded);
                    completion (AsyncStatus::completed,
                                path.empty() ? nullptr
                                             : std::make_shared<BluezAdapter> (loaded.shared_from_this(), path));
                });
        }

        std::unique_ptr<AdvertisementWatcher> createAdvertisementWatcher() override
        {
            return std::make_unique<BluezAdvertisementWatcher> (bus);
        }

        std::unique_ptr<DeviceWatcher> createPairedDeviceWatcher() override
        {
            return std::make_unique<BluezPairedDeviceWatcher> (bus);
        }

        void deviceFromAddress (Address address, Completion<std::shared_ptr<Device>> completion) override
        {
            whenLoaded (
                [address, completion = std::move (completion)] (BluezBus& loaded)
                {
                    // The default adapter's record of the device, when BlueZ has one.
                    const auto adapter = defaultAdapterPath (loaded);
                    for (const auto& path : loaded.pathsWith (interfaces::device))
                        if (loaded.get<std::string> (path, interfaces::device, "Adapter") == adapter &&
                            addressFromBluez (
                                loaded.get<std::string> (path, interfaces::device, "Address").value_or ("")) ==
                                address)
                        {
                            completion (AsyncStatus::completed,
                                        std::make_shared<BluezDevice> (loaded.shared_from_this(), path));
                            return;
                        }
                    completion (AsyncStatus::completed, nullptr);
                });
        }

        void deviceFromId (const juce::String& deviceId, Completion<std::shared_ptr<Device>> completion) override
        {
            whenLoaded (
                [path = deviceId.toStdString(), completion = std::move (completion)] (BluezBus& loaded)
                {
                    completion (AsyncStatus::completed,
                                loaded.find (path, interfaces::device) != nullptr
                                    ? std::make_shared<BluezDevice> (loaded.shared_from_this(), path)
                                    : nullptr);
                });
        }

        void sessionFromDeviceId (const juce::String& deviceId,
                                  Completion<std::shared_ptr<GattSession>> completion) override
        {
            whenLoaded (
                [path = deviceId.toStdString(), completion = std::move (completion)] (BluezBus& loaded)
                {
                    completion (AsyncStatus::completed,
                                loaded.find (path, interfaces::device) != nullptr
                                    ? std::make_shared<BluezSession> (loaded.shared_from_this(), path)
                                    : nullptr);
                });
        }

    private:
        // Answers once the objects are known, never from inside the call.
        void whenLoaded (std::function<void (BluezBus&)> work)
        {
            bus->whenLoaded (
                [weak = std::weak_ptr (bus), work = std::move (work)]
                {
                    if (auto loaded = weak.lock())
                        work (*loaded);
                });
        }

        std::shared_ptr<BluezBus> bus;
    };
} // namespace

std::unique_ptr<ble::Backend> createBluezBackend (Executor& executor, BluezOptions options)
{
    auto log = options.log ? std::move (options.log) : [] (const juce::String& text) { juce::Logger::writeToLog (text); };
    auto bus = BluezBus::connect (executor, options.callTimeoutMs, std::move (log));
    return bus != nullptr ? std::make_unique<BluezBackend> (std::move (bus)) : nullptr;
}
} // namespace ble
