#pragma once

#include "platform/ble/BleTypes.h"
#include "platform/ble/Subscription.h"

#include <gsl/span>

#include <memory>

// The operating system's Bluetooth LE service as the adapter sees it. Every completion and every
// event handler runs through the backend's executor, but for notified values, which do not wait for it;
// subscriptions revoke themselves when destroyed.
namespace ble
{
class Radio
{
public:
    virtual ~Radio() = default;
    virtual RadioState getState() const = 0;
    virtual Subscription onStateChanged (std::function<void()> handler) = 0;
};

class Adapter
{
public:
    virtual ~Adapter() = default;
    virtual bool isLowEnergySupported() const = 0;
    virtual Address getAddress() const = 0;
    virtual void getRadio (Completion<std::shared_ptr<Radio>> completion) = 0;
};

class AdvertisementWatcher
{
public:
    virtual ~AdvertisementWatcher() = default;
    virtual AdvertisementWatcherStatus getStatus() const = 0;
    // Asks for active scanning (scan responses carry the local name).
    virtual void setActiveScanning (bool active) = 0;
    // Asks the system to start; the status turns Started, or Aborted when the system refuses, later.
    virtual void start() = 0;
    // Asks the system to stop; the status turns Stopping at once and Stopped later.
    virtual void stop() = 0;
    virtual Subscription onReceived (std::function<void (const Advertisement&)> handler) = 0;
    virtual Subscription onStatusChanged (std::function<void()> handler) = 0;
};

// Watches the paired Bluetooth LE devices; starting it reports each of them again as added.
class DeviceWatcher
{
public:
    virtual ~DeviceWatcher() = default;
    virtual DeviceWatcherStatus getStatus() const = 0;
    // Starts a watcher that is not running or stopping.
    virtual void start() = 0;
    // Asks the system to stop; the status turns Stopping at once and Stopped later.
    virtual void stop() = 0;
    virtual Subscription onStatusChanged (std::function<void()> handler) = 0;
    virtual Subscription onAdded (std::function<void (const DeviceInformation&)> handler) = 0;
    virtual Subscription onRemoved (std::function<void (const juce::String& deviceId)> handler) = 0;
};

class GattCharacteristic
{
public:
    virtual ~GattCharacteristic() = default;
    virtual juce::Uuid getUuid() const = 0;
    // CharacteristicProperties bits.
    virtual std::uint32_t getProperties() const = 0;
    virtual void writeClientConfiguration (ClientConfiguration value,
                                           Completion<GattWriteResult> completion) = 0;
    // The bytes are valid only during the handler's call. Values are not posted to the executor: the
    // handler runs on the thread the backend delivers them on (BlueZ's bus thread, the simulated radio's
    // executor), one at a time and in order. A call under way when the subscription goes may finish.
    virtual Subscription onValueChanged (std::function<void (gsl::span<const std::uint8_t>)> handler) = 0;
    virtual void writeValue (std::vector<std::uint8_t> bytes, WriteOption option,
                             Completion<GattWriteResult> completion) = 0;
};

using Characteristics = std::vector<std::shared_ptr<GattCharacteristic>>;

class GattService
{
public:
    virtual ~GattService() = default;
    virtual juce::Uuid getUuid() const = 0;
    virtual void requestAccess (Completion<AccessStatus> completion) = 0;
    virtual void getCharacteristics (Completion<GattResult<Characteristics>> completion) = 0;
};

using Services = std::vector<std::shared_ptr<GattService>>;

class GattSession
{
public:
    virtual ~GattSession() = default;
    // While held with this set, the system keeps the link up.
    virtual void setMaintainConnection (bool maintain) = 0;
    virtual int getMaxPduSize() const = 0;
    virtual Subscription onMaxPduSizeChanged (std::function<void()> handler) = 0;
};

class Device
{
public:
    virtual ~Device() = default;
    virtual juce::String getName() const = 0;
    virtual Address getAddress() const = 0;
    virtual juce::String getDeviceId() const = 0;
    virtual ConnectionStatus getConnectionStatus() const = 0;
    virtual Subscription onConnectionStatusChanged (std::function<void()> handler) = 0;
    // Asks the peer itself, bypassing any cache.
    virtual void getGattServices (Completion<GattResult<Services>> completion) = 0;
    virtual void close() = 0;
};

// The entry point: adapter queries, watchers, devices and sessions.
class Backend
{
public:
    virtual ~Backend() = default;
    // Completes with the number of Bluetooth adapters present.
    virtual void findAdapters (Completion<int> completion) = 0;
    virtual void getDefaultAdapter (Completion<std::shared_ptr<Adapter>> completion) = 0;
    virtual std::unique_ptr<AdvertisementWatcher> createAdvertisementWatcher() = 0;
    virtual std::unique_ptr<DeviceWatcher> createPairedDeviceWatcher() = 0;
    // Completes with a null device when the system knows no device at that address or id.
    virtual void deviceFromAddress (Address address, Completion<std::shared_ptr<Device>> completion) = 0;
    virtual void deviceFromId (const juce::String& deviceId,
                               Completion<std::shared_ptr<Device>> completion) = 0;
    virtual void sessionFromDeviceId (const juce::String& deviceId,
                                      Completion<std::shared_ptr<GattSession>> completion) = 0;
};
} // namespace ble
