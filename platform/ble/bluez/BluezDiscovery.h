#pragma once

#include "platform/ble/BleBackend.h"
#include "platform/ble/bluez/BluezBus.h"
#include "platform/ble/bluez/BluezEvent.h"

namespace ble::bluez
{
// The first adapter BlueZ lists ("hci0" before "hci1"); empty when there is none.
std::string defaultAdapterPath (const BluezBus& bus);

class BluezAdapter final : public Adapter
{
public:
    BluezAdapter (std::shared_ptr<BluezBus> bus, std::string path);

    bool isLowEnergySupported() const override { return true; }
    Address getAddress() const override { return address; }
    void getRadio (Completion<std::shared_ptr<Radio>> completion) override;

private:
    std::shared_ptr<BluezBus> bus;
    std::string path;
    Address address = 0;
};

// The adapter's power: on or off as its Powered property says, disabled once it is gone.
class BluezRadio final : public Radio
{
public:
    BluezRadio (std::shared_ptr<BluezBus> bus, std::string path);

    RadioState getState() const override;
    Subscription onStateChanged (std::function<void()> handler) override;

private:
    std::shared_ptr<BluezBus> bus;
    std::string path;
    Event<> stateChanged;
    Subscription busSubscription;
};

// Discovery on the default adapter: BlueZ reports what it hears as device objects that appear and
// change while it discovers.
class BluezAdvertisementWatcher final : public AdvertisementWatcher
{
public:
    explicit BluezAdvertisementWatcher (std::shared_ptr<BluezBus> bus);
    ~BluezAdvertisementWatcher() override;

    AdvertisementWatcherStatus getStatus() const override { return status; }
    void setActiveScanning (bool) override {}
    void start() override;
    void stop() override;
    Subscription onReceived (std::function<void (const Advertisement&)> handler) override;
    Subscription onStatusChanged (std::function<void()> handler) override;

private:
    void setStatus (AdvertisementWatcherStatus newStatus);
    void discoveryStarted (std::uint64_t request, const CallResult& result);
    void deviceChanged (const Change& change);
    void report (const std::string& devicePath);

    std::shared_ptr<BluezBus> bus;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
    std::string adapterPath;
    AdvertisementWatcherStatus status = AdvertisementWatcherStatus::created;
    // Counts start requests, so that the answer to an abandoned one is ignored.
    std::uint64_t request = 0;
    bool starting = false;
    bool discovering = false;
    Event<const Advertisement&> received;
    Event<> statusChanged;
    Subscription busSubscription;
};

// The paired devices, from the devices' Paired property.
class BluezPairedDeviceWatcher final : public DeviceWatcher
{
public:
    explicit BluezPairedDeviceWatcher (std::shared_ptr<BluezBus> bus);

    DeviceWatcherStatus getStatus() const override { return status; }
    void start() override;
    void stop() override;
    Subscription onStatusChanged (std::function<void()> handler) override;
    Subscription onAdded (std::function<void (const DeviceInformation&)> handler) override;
    Subscription onRemoved (std::function<void (const juce::String& deviceId)> handler) override;

private:
    void enumerate();
    void deviceChanged (const Change& change);
    void add (const std::string& path);
    void setStatus (DeviceWatcherStatus newStatus);

    std::shared_ptr<BluezBus> bus;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
    DeviceWatcherStatus status = DeviceWatcherStatus::created;
    std::uint64_t run = 0;
    std::set<std::string> reported;
    Event<const DeviceInformation&> added;
    Event<const juce::String&> removed;
    Event<> statusChanged;
    Subscription busSubscription;
};
} // namespace ble::bluez
