#pragma once

#include "platform/ble/BleBackend.h"
#include "platform/ble/Executor.h"

namespace ble
{
// The backend of a machine without a Bluetooth service we can reach: no adapter, no devices.
class UnavailableBackend final : public Backend
{
public:
    explicit UnavailableBackend (Executor& executor);

    void findAdapters (Completion<int> completion) override;
    void getDefaultAdapter (Completion<std::shared_ptr<Adapter>> completion) override;
    std::unique_ptr<AdvertisementWatcher> createAdvertisementWatcher() override;
    std::unique_ptr<DeviceWatcher> createPairedDeviceWatcher() override;
    void deviceFromAddress (Address address, Completion<std::shared_ptr<Device>> completion) override;
    void deviceFromId (const juce::String& deviceId, Completion<std::shared_ptr<Device>> completion) override;
    void sessionFromDeviceId (const juce::String& deviceId,
                              Completion<std::shared_ptr<GattSession>> completion) override;

private:
    Executor& executor;
};
} // namespace ble
