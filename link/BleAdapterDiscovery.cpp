#include "link/BleAdapterDiscovery.h"

#include "core/IdentifiersBluetooth.h"
#include "link/BleAdapterSupport.h"

#include <algorithm>

using BleAdapterSupport::whileAlive;
using BleText::addressToText;

BleAdapterDiscovery::BleAdapterDiscovery (juce::ValueTree adapterTree, ble::Backend& backendToUse,
                                          ble::Executor& executorToUse, ble::Clock& clockToUse,
                                          BleAdapterConnections& connectionsToUse)
    : tree (std::move (adapterTree))
    , backend (backendToUse)
    , executor (executorToUse)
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
    pairedStatusSubscription = pairedDeviceWatcher->onStatusChanged (
        whileAlive (this, [] (BleAdapterDiscovery& self) { self.pairedWatcherStatusChanged(); }));
}

BleAdapterDiscovery::~BleAdapterDiscovery()
{
    masterReference.clear();
    releaseAdvertisementWatcher();

    const auto pairedStatus = pairedDeviceWatcher->getStatus();
    if (pairedStatus == ble::DeviceWatcherStatus::started ||
        pairedStatus == ble::DeviceWatcherStatus::enumerationCompleted)
        pairedDeviceWatcher->stop();
}

juce::ValueTree BleAdapterDiscovery::findDeviceNode (const juce::String& addressText) const
{
    return tree.getChildWithProperty (IDs::address, addressText);
}

void BleAdapterDiscovery::startScan (std::vector<juce::Uuid> filter, ScanDone done)
{
    logMessage ("Bluetooth: Starting scan...");
    finishScanRequest (false);

    // The previous watcher goes so that its reports do not mix with the new filter's.
    releaseAdvertisementWatcher();

    advertisementWatcher = backend.createAdvertisementWatcher();
    advertisementWatcher->setActiveScanning (true);
    advertisementSubscription = advertisementWatcher->onReceived (whileAlive (
        this,
        [filter = std::move (filter)] (BleAdapterDiscovery& self, const ble::Advertisement& advertisement)
        { self.advertisementReceived (advertisement, filter); }));
    advertisementStatusSubscription = advertisementWatcher->onStatusChanged (
        whileAlive (this, [] (BleAdapterDiscovery& self) { self.scanStatusChanged(); }));

    waitForScan (ScanGoal::started, std::move (done));
    advertisementWatcher->start();
}

void BleAdapterDiscovery::stopScan (ScanDone done)
{
    finishScanRequest (false);

    if (advertisementWatcher != nullptr &&
        advertisementWatcher->getStatus() == ble::AdvertisementWatcherStatus::started)
    {
        waitForScan (ScanGoal::stopped, std::move (done));
        advertisementWatcher->stop();
        return;
    }

    // Not running: a start still on its way is called off.
    releaseAdvertisementWatcher();

    if (done != nullptr)
        executor.post (whileAlive (this, [done = std::move (done)] (BleAdapterDiscovery&) { done (true); }));
}

void BleAdapterDiscovery::waitForScan (ScanGoal goal, ScanDone done)
{
    const auto request = ++scanRequest;
    scanGoal = goal;
    scanDone = std::move (done);
    executor.postAfter (scanStartTimeoutMs, whileAlive (this, [request] (BleAdapterDiscovery& self)
                                                        { self.scanTimedOut (request); }));
}

void BleAdapterDiscovery::scanStatusChanged()
{
    if (!scanGoal.has_value() || advertisementWatcher == nullptr)
        return;

    const auto status = advertisementWatcher->getStatus();

    if (scanGoal == ScanGoal::stopped)
    {
        if (status == ble::AdvertisementWatcherStatus::stopped ||
            status == ble::AdvertisementWatcherStatus::aborted)
            finishScanRequest (true);
        return;
    }

    if (status == ble::AdvertisementWatcherStatus::started)
    {
        logMessage ("Scan started successfully");
        finishScanRequest (true);
        restartPairedDeviceWatcher();
        return;
    }

    // Refused: asked again shortly, until the time-out gives up.
    if (status == ble::AdvertisementWatcherStatus::aborted)
        executor.postAfter (scanRetryDelayMs,
                            whileAlive (this,
                                        [request = scanRequest] (BleAdapterDiscovery& self)
                                        {
                                            if (self.scanRequest == request && self.scanGoal.has_value())
                                                self.advertisementWatcher->start();
                                        }));
}

void BleAdapterDiscovery::scanTimedOut (std::uint64_t request)
{
    if (request != scanRequest || !scanGoal.has_value())
        return;

    if (scanGoal == ScanGoal::stopped)
    {
        logMessage ("Bluetooth: Timed out trying to stop scan");
        finishScanRequest (false);
        return;
    }

    // A watcher that starts after all must not scan behind the failure reported here.
    logMessage ("Bluetooth: Timed out trying to start scan");
    releaseAdvertisementWatcher();
    finishScanRequest (false);
    restartPairedDeviceWatcher();
}

void BleAdapterDiscovery::finishScanRequest (bool succeeded)
{
    if (!scanGoal.has_value())
        return;

    scanGoal.reset();
    ++scanRequest;

    // Posted: the owner may ask for the next scan from inside its completion.
    if (auto done = std::exchange (scanDone, nullptr))
        executor.post (whileAlive (this, [done = std::move (done), succeeded] (BleAdapterDiscovery&)
                                   { done (succeeded); }));
}

void BleAdapterDiscovery::releaseAdvertisementWatcher()
{
    advertisementSubscription.reset();
    advertisementStatusSubscription.reset();

    if (advertisementWatcher != nullptr)
    {
        advertisementWatcher->stop();
        advertisementWatcher.reset();
    }
}

void BleAdapterDiscovery::restartPairedDeviceWatcher()
{
    // A stop already waited for starts the watcher when it ends.
    if (waitingForPairedStop)
        return;

    const auto status = pairedDeviceWatcher->getStatus();

    if (status == ble::DeviceWatcherStatus::started ||
        status == ble::DeviceWatcherStatus::enumerationCompleted)
        pairedDeviceWatcher->stop();

    if (pairedDeviceWatcher->getStatus() != ble::DeviceWatcherStatus::stopping)
    {
        pairedDeviceWatcher->start();
        return;
    }

    waitingForPairedStop = true;
    executor.postAfter (
        watcherStopTimeoutMs,
        whileAlive (this,
                    [request = ++pairedStopRequest] (BleAdapterDiscovery& self)
                    {
                        if (!self.waitingForPairedStop || self.pairedStopRequest != request)
                            return;

                        // Tried again at the next scan.
                        self.waitingForPairedStop = false;
                        logMessage ("Bluetooth: Timed out waiting for the paired-device watcher to stop");
                    }));
}

void BleAdapterDiscovery::pairedWatcherStatusChanged()
{
    const auto status = pairedDeviceWatcher->getStatus();

    if (!waitingForPairedStop ||
        (status != ble::DeviceWatcherStatus::stopped && status != ble::DeviceWatcherStatus::aborted))
        return;

    waitingForPairedStop = false;
    ++pairedStopRequest;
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
