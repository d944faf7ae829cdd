#pragma once

#include "platform/ble/BleBackend.h"
#include "platform/ble/bluez/BluezBus.h"
#include "platform/ble/bluez/BluezEvent.h"

namespace ble::bluez
{
// A remote device; its id is its object path. Asking for its services connects it and waits until
// BlueZ has resolved them.
class BluezDevice final : public Device
{
public:
    BluezDevice (std::shared_ptr<BluezBus> bus, std::string path);
    ~BluezDevice() override;

    juce::String getName() const override;
    Address getAddress() const override { return address; }
    juce::String getDeviceId() const override { return juce::String (path); }
    ConnectionStatus getConnectionStatus() const override;
    Subscription onConnectionStatusChanged (std::function<void()> handler) override;
    void getGattServices (Completion<GattResult<Services>> completion) override;
    void close() override;

private:
    void deviceChanged (const Change& change);
    void finishWaiting (CommunicationStatus status);
    Services listServices() const;

    std::shared_ptr<BluezBus> bus;
    const std::string path;
    const Address address;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
    std::vector<Completion<GattResult<Services>>> waitingForServices;
    Event<> connectionChanged;
    Subscription busSubscription;
};

// The link to a device: holding it connects the device; the PDU size is the largest MTU BlueZ shows
// on the device's characteristics, the ATT default until it shows one.
class BluezSession final : public GattSession
{
public:
    static constexpr int defaultMtu = 23;

    BluezSession (std::shared_ptr<BluezBus> bus, std::string devicePath);

    void setMaintainConnection (bool maintain) override;
    int getMaxPduSize() const override;
    Subscription onMaxPduSizeChanged (std::function<void()> handler) override;

private:
    std::shared_ptr<BluezBus> bus;
    const std::string devicePath;
    int lastReported = defaultMtu;
    Event<> maxPduSizeChanged;
    Subscription busSubscription;
};

class BluezService final : public GattService
{
public:
    BluezService (std::shared_ptr<BluezBus> bus, std::string path);

    juce::Uuid getUuid() const override { return uuid; }
    void requestAccess (Completion<AccessStatus> completion) override;
    void getCharacteristics (Completion<GattResult<Characteristics>> completion) override;

private:
    std::shared_ptr<BluezBus> bus;
    const std::string path;
    const juce::Uuid uuid;
};

class BluezCharacteristic final : public GattCharacteristic
{
public:
    BluezCharacteristic (std::shared_ptr<BluezBus> bus, std::string path);

    juce::Uuid getUuid() const override { return uuid; }
    std::uint32_t getProperties() const override { return properties; }
    void writeClientConfiguration (ClientConfiguration value,
                                   Completion<GattWriteResult> completion) override;
    Subscription onValueChanged (std::function<void (gsl::span<const std::uint8_t>)> handler) override;
    void writeValue (std::vector<std::uint8_t> bytes, WriteOption option,
                     Completion<GattWriteResult> completion) override;

private:
    std::shared_ptr<BluezBus> bus;
    const std::string path;
    const juce::Uuid uuid;
    const std::uint32_t properties;
};
} // namespace ble::bluez
