#pragma once

#include "link/BleAdapterConnections.h"
#include "platform/ble/Clock.h"

#include <juce_data_structures/juce_data_structures.h>

#include <map>
#include <memory>
#include <vector>

// Fills the adapter tree with device nodes from two sources: an advertisement scan filtered to
// service UUIDs, and a watcher over paired devices that reports the ones already connected (a
// connected device does not advertise).
class BleAdapterDiscovery
{
public:
    // Longest wait for the advertisement watcher to start.
    static constexpr int scanStartTimeoutMs = 1000;
    // Longest wait for the paired-device watcher to stop before it is started again.
    static constexpr int watcherStopTimeoutMs = 1000;
    // A device not heard for this long is forgotten: rotating private addresses would pile up.
    static constexpr int advertisementMemoryMs = 10 * 60 * 1000;

    BleAdapterDiscovery (juce::ValueTree adapterTree, ble::Backend& backend, ble::Clock& clock,
                         BleAdapterConnections& connections);
    ~BleAdapterDiscovery();

    // Starts a new scan with that filter (empty: none), then restarts the paired-device watcher.
    void startScan (std::vector<juce::Uuid> filter);
    void stopScan();

private:
    struct AdvertisedDevice
    {
        ble::Address address = 0;
        juce::String name;
        int rssi = 0;
        std::vector<juce::Uuid> serviceUuids;
        std::uint32_t lastHeard = 0;
    };

    void restartPairedDeviceWatcher();
    void advertisementReceived (const ble::Advertisement& advertisement,
                                const std::vector<juce::Uuid>& filter);
    void forgetSilentDevices (std::uint32_t now);
    void updateDevice (const AdvertisedDevice& record);
    void pairedDeviceAdded (const ble::DeviceInformation& information);
    void pairedDeviceOpened (const juce::String& name, ble::AsyncStatus status,
                             const std::shared_ptr<ble::Device>& device);
    void pairedDeviceRemoved (const juce::String& deviceId);
    juce::ValueTree findDeviceNode (const juce::String& addressText) const;

    juce::ValueTree tree;
    ble::Backend& backend;
    ble::Clock& clock;
    BleAdapterConnections& connections;

    juce::CriticalSection advertisementsLock;
    std::map<ble::Address, AdvertisedDevice> advertisedDevices;

    std::unique_ptr<ble::AdvertisementWatcher> advertisementWatcher;
    std::unique_ptr<ble::DeviceWatcher> pairedDeviceWatcher;

    // Subscriptions after what they observe: they are revoked first.
    ble::Subscription advertisementSubscription;
    ble::Subscription pairedAddedSubscription;
    ble::Subscription pairedRemovedSubscription;

    JUCE_DECLARE_WEAK_REFERENCEABLE (BleAdapterDiscovery)
};
