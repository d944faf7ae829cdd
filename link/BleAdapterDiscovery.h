#pragma once

#include "link/BleAdapterConnections.h"
#include "platform/ble/Clock.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

// Fills the adapter tree with device nodes from two sources: an advertisement scan filtered to
// service UUIDs, and a watcher over paired devices that reports the ones already connected (a
// connected device does not advertise).
class BleAdapterDiscovery
{
public:
    // Told on the executor whether the scan started (or stopped) as asked.
    using ScanDone = std::function<void (bool succeeded)>;

    // Longest wait for the advertisement watcher to start or stop.
    static constexpr int scanStartTimeoutMs = 1000;
    // Pause before a start the system refused is asked for again.
    static constexpr int scanRetryDelayMs = 50;
    // Longest wait for the paired-device watcher to stop before it is started again.
    static constexpr int watcherStopTimeoutMs = 1000;
    // A device not heard for this long is forgotten: rotating private addresses would pile up.
    static constexpr int advertisementMemoryMs = 10 * 60 * 1000;

    BleAdapterDiscovery (juce::ValueTree adapterTree, ble::Backend& backend, ble::Executor& executor,
                         ble::Clock& clock, BleAdapterConnections& connections);
    ~BleAdapterDiscovery();

    // Starts a new scan with that filter (empty: none) in place of the last one, then restarts the
    // paired-device watcher. Returns at once; a request still waiting is told false.
    void startScan (std::vector<juce::Uuid> filter, ScanDone done);
    void stopScan (ScanDone done);

private:
    struct AdvertisedDevice
    {
        ble::Address address = 0;
        juce::String name;
        int rssi = 0;
        std::vector<juce::Uuid> serviceUuids;
        std::uint32_t lastHeard = 0;
    };

    enum class ScanGoal
    {
        started,
        stopped
    };

    void waitForScan (ScanGoal goal, ScanDone done);
    void scanStatusChanged();
    void scanTimedOut (std::uint64_t request);
    void finishScanRequest (bool succeeded);
    void releaseAdvertisementWatcher();

    void restartPairedDeviceWatcher();
    void pairedWatcherStatusChanged();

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
    ble::Executor& executor;
    ble::Clock& clock;
    BleAdapterConnections& connections;

    juce::CriticalSection advertisementsLock;
    std::map<ble::Address, AdvertisedDevice> advertisedDevices;

    std::unique_ptr<ble::AdvertisementWatcher> advertisementWatcher;
    std::unique_ptr<ble::DeviceWatcher> pairedDeviceWatcher;

    // The start or stop being waited for: bumped by every request, so a late time-out is ignored.
    std::uint64_t scanRequest = 0;
    std::optional<ScanGoal> scanGoal;
    ScanDone scanDone;

    std::uint64_t pairedStopRequest = 0;
    bool waitingForPairedStop = false;

    // Subscriptions after what they observe: they are revoked first.
    ble::Subscription advertisementSubscription;
    ble::Subscription advertisementStatusSubscription;
    ble::Subscription pairedAddedSubscription;
    ble::Subscription pairedRemovedSubscription;
    ble::Subscription pairedStatusSubscription;

    JUCE_DECLARE_WEAK_REFERENCEABLE (BleAdapterDiscovery)
};
