#include "link/BleAdapterDiscovery.h"

#include "core/IdentifiersBluetooth.h"
#include "link/BleAdapterSupport.h"

#include <algorithm>

using BleAdapterSupport::whileAlive;
using BleText::addressToText;

BleAdapterDiscovery::BleAdapterDiscovery (juce::ValueTree adapterTree, ble::Backend& backendToUse,
                                          ble::Clock& clockToUse, BleAdapterConnections& connectionsToUse)
    : tree (std::move (adapterTree))
    , backend (backendToUse)
    , clock (clockToUse)
    , connections (connectionsToUse)
    , pairedDeviceWatcher (backend.createPairedDeviceWatcher())
{
    pairedAddedSubscription = pairedDeviceWatcher->onAdded (
        whileAlive (this, [] (BleAdapterDiscovery& self, const ble::DeviceInformation& information)
                    { self.pairedDeviceAdded (information); }));
    pairedRemovedSubscription = pairedDeviceWatcher->onRemoved (
        whileAlive (this, [] (BleAdapterDiscovery& self, const juce::String& deviceId)
                    { self.pairedDeviceRemoved (deviceId); }));
}

BleAdapterDiscovery::~BleAdapterDiscovery()
{
    masterReference.clear();
    stopScan();

    const auto pairedStatus = pairedDeviceWatcher->getStatus();
    if (pairedStatus == ble::DeviceWatcherStatus::started ||
        pairedStatus == ble::DeviceWatcherStatus::enumerationCompleted)
        pairedDeviceWatcher->stop();
}

juce::ValueTree BleAdapterDiscovery::findDeviceNode (const juce::String& addressText) const
{
    return tree.getChildWithProperty (IDs::address, addressText);
}

void BleAdapterDiscovery::startScan (std::vector<juce::Uuid> filter)
{
    logMessage ("Bluetooth: Starting scan...");

    // The previous watcher is stopped so that its reports do not mix with the new filter's.
    advertisementSubscription.reset();
    stopScan();

    advertisementWatcher = backend.createAdvertisementWatcher();
    advertisementWatcher->setActiveScanning (true);
    advertisementSubscription = advertisementWatcher->onReceived (whileAlive (
        this,
        [filter = std::move (filter)] (BleAdapterDiscovery& self, const ble::Advertisement& advertisement)
        { self.advertisementReceived (advertisement, filter); }));

    const auto start = clock.getMillisecondCounter();
    const auto elapsed = [this, start] { return static_cast<int> (clock.getMillisecondCounter() - start); };

    while (advertisementWatcher->getStatus() != ble::AdvertisementWatcherStatus::started &&
           elapsed() <= scanStartTimeoutMs)
    {
        advertisementWatcher->start();

        if (advertisementWatcher->getStatus() != ble::AdvertisementWatcherStatus::started)
            clock.sleep (50);
    }

    if (elapsed() > scanStartTimeoutMs)
        logMessage ("Bluetooth: Timed out trying to start scan");

    logMessage ("Scan started successfully");
    restartPairedDeviceWatcher();
}

void BleAdapterDiscovery::stopScan()
{
    if (advertisementWatcher != nullptr &&
        advertisementWatcher->getStatus() == ble::AdvertisementWatcherStatus::started)
        advertisementWatcher->stop();
}

void BleAdapterDiscovery::restartPairedDeviceWatcher()
{
    const auto status = pairedDeviceWatcher->getStatus();

    if (status == ble::DeviceWatcherStatus::started ||
        status == ble::DeviceWatcherStatus::enumerationCompleted)
        pairedDeviceWatcher->stop();

    const auto start = clock.getMillisecondCounter();

    while (pairedDeviceWatcher->getStatus() == ble::DeviceWatcherStatus::stopping)
    {
        if (static_cast<int> (clock.getMillisecondCounter() - start) > watcherStopTimeoutMs)
        {
            // Tried again at the next scan.
            logMessage ("Bluetooth: Timed out waiting for the paired-device watcher to stop");
            return;
        }

        clock.sleep (50);
    }

    pairedDeviceWatcher->start();
}

void BleAdapterDiscovery::advertisementReceived (const ble::Advertisement& advertisement,
                                                 const std::vector<juce::Uuid>& filter)
{
    const juce::ScopedLock lock (advertisementsLock);
    const auto now = clock.getMillisecondCounter();
    forgetSilentDevices (now);

    auto& record = advertisedDevices[advertisement.address];
    record.address = advertisement.address;
    record.rssi = advertisement.rawSignalStrength;
    record.lastHeard = now;

    if (advertisement.localName.isNotEmpty())
        record.name = advertisement.localName;

    if (record.serviceUuids != advertisement.serviceUuids)
        record.serviceUuids = advertisement.serviceUuids;

    if (filter.empty())
    {
        updateDevice (record);
        return;
    }

    for (const auto& service : filter)
        if (record.name.isNotEmpty() && std::find (record.serviceUuids.begin(), record.serviceUuids.end(),
                                                   service) != record.serviceUuids.end())
            updateDevice (record);
}

void BleAdapterDiscovery::forgetSilentDevices (std::uint32_t now)
{
    for (auto it = advertisedDevices.begin(); it != advertisedDevices.end();)
    {
        // Unsigned difference: correct across the counter's wrap.
        if (now - it->second.lastHeard >= static_cast<std::uint32_t> (advertisementMemoryMs))
            it = advertisedDevices.erase (it);
        else
            ++it;
    }
}

void BleAdapterDiscovery::updateDevice (const AdvertisedDevice& record)
{
    const auto now = static_cast<int> (clock.getMillisecondCounter());
    const auto addressText = addressToText (record.address);

    if (auto node = findDeviceNode (addressText); node.isValid())
    {
        node.setProperty (IDs::rssi, record.rssi, nullptr);
        node.setProperty (IDs::name, record.name, nullptr);
        node.setProperty (IDs::last_seen, now, nullptr);
        return;
    }

    juce::ValueTree node (IDs::BLUETOOTH_DEVICE);
    node.setProperty (IDs::name, record.name, nullptr);
    node.setProperty (IDs::address, addressText, nullptr);
    node.setProperty (IDs::rssi, record.rssi, nullptr);
    node.setProperty (IDs::is_connected, false, nullptr);
    node.setProperty (IDs::last_seen, now, nullptr);
    tree.appendChild (node, nullptr);
}

void BleAdapterDiscovery::pairedDeviceAdded (const ble::DeviceInformation& information)
{
    const auto connected = information.isConnected.value_or (false);
    logMessage ("Device added: {} - {}, {}", information.name, information.id,
                connected ? "connected" : "not connected");

    if (!connected)
        return;

    backend.deviceFromId (
        information.id,
        whileAlive (this, [name = information.name] (BleAdapterDiscovery& self, ble::AsyncStatus status,
                                                     std::shared_ptr<ble::Device> device)
                    { self.pairedDeviceOpened (name, status, device); }));
}

void BleAdapterDiscovery::pairedDeviceOpened (const juce::String& name, ble::AsyncStatus status,
                                              const std::shared_ptr<ble::Device>& device)
{
    if (status != ble::AsyncStatus::completed || device == nullptr)
    {
        logMessage (
            "Bluetooth: Error getting device: {} - try removing it from the paired devices and pairing it "
            "again",
            name);
        return;
    }

    const auto addressText = addressToText (device->getAddress());
    const auto isConnected = device->getConnectionStatus() == ble::ConnectionStatus::connected;
    const auto now = static_cast<int> (clock.getMillisecondCounter());

    // Every watcher start reports the device again: keep one node per address.
    auto node = findDeviceNode (addressText);
    const auto isNew = !node.isValid();

    if (isNew)
        node = juce::ValueTree (IDs::BLUETOOTH_DEVICE);

    node.setProperty (IDs::name, device->getName(), nullptr);
    node.setProperty (IDs::address, addressText, nullptr);
    node.setProperty (IDs::is_connected, isConnected, nullptr);
    node.setProperty (IDs::last_seen, now, nullptr);

    if (isNew)
        tree.appendChild (node, nullptr);
}

void BleAdapterDiscovery::pairedDeviceRemoved (const juce::String& deviceId)
{
    logMessage ("Device removed: {}", deviceId);

    backend.deviceFromId (deviceId, whileAlive (this,
                                                [] (BleAdapterDiscovery& self, ble::AsyncStatus,
                                                    std::shared_ptr<ble::Device> device)
                                                {
                                                    if (device != nullptr)
                                                        self.connections.remove (device->getAddress());
                                                }));
}
