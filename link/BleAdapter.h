#pragma once

#include "link/BleAdapterConnections.h"
#include "link/BleAdapterDiscovery.h"
#include "link/BleDevice.h"
#include "platform/ble/BleBackend.h"
#include "platform/ble/Clock.h"
#include "platform/ble/Executor.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <vector>

// The program's only gateway to Bluetooth LE. Everything it learns is published in its tree
// (BLUETOOTH_ADAPTER with BLUETOOTH_DEVICE, SERVICE and CHARACTERISTIC nodes); requests without a
// reply object are command children added to that tree and removed again at once. Connect,
// disconnect, writes and the maximum write size are direct calls. Every platform callback arrives
// through the executor, so the tree is written on the executor's thread only.
class BleAdapter
{
public:
    static constexpr int writeTimeoutMs = BleAdapterConnections::writeTimeoutMs;
    // The longest a device waits for its last write before it is released.
    static constexpr int closeTimeoutMs = 500;
    static constexpr int scanStartTimeoutMs = BleAdapterDiscovery::scanStartTimeoutMs;
    static constexpr int watcherStopTimeoutMs = BleAdapterDiscovery::watcherStopTimeoutMs;
    static constexpr int advertisementMemoryMs = BleAdapterDiscovery::advertisementMemoryMs;

    BleAdapter (juce::ValueTree::Listener* listener, ble::Backend& backend, ble::Executor& executor,
                ble::Clock& clock);
    ~BleAdapter();

    // Starts connecting the device node and returns it; the callbacks serve that device until it is gone.
    juce::ValueTree connect (const juce::ValueTree& device, BleDevice::Callbacks callbacks);
    // Releases the device (also one still connecting) and removes its node.
    void disconnect (const juce::ValueTree& device);
    // The same once one last write is done: the bytes are queued behind the device's writes, and the
    // device is released when they are all done, or after closeTimeoutMs. The node and the callbacks
    // go at once. On the executor's thread, as the write is queued at once.
    void disconnectAfter (const juce::ValueTree& device, const juce::Uuid& characteristic,
                          gsl::span<const std::byte> lastWrite, bool withResponse);

    // Told on the executor whether the scan started (or stopped): false when it timed out or a later
    // request overtook it. Never called once the adapter is gone.
    using ScanDone = BleAdapterDiscovery::ScanDone;

    // Posts a SCAN command: start a scan filtered to the services (none: unfiltered), or stop it.
    // Returns at once; the outcome comes to `done`.
    void scan (bool shouldStart, const std::vector<juce::Uuid>& services, ScanDone done = {});

    // The device's largest write payload, 0 before its session exists.
    static int getMaxPdu (const juce::ValueTree& device);

    // Queues the bytes as one write to the first characteristic of the device with that UUID; one
    // write is in flight per device. A device or characteristic that is not known sends nothing.
    // Any thread may write: the write is made on the executor, and not at all once the adapter is gone.
    static void writeCharacteristic (const juce::ValueTree& device, BleAdapter& adapter,
                                     const juce::Uuid& characteristic, gsl::span<const std::byte> bytes,
                                     bool withResponse);
    // The same for a device known by its address text.
    void writeCharacteristic (const juce::String& address, const juce::Uuid& characteristic,
                              gsl::span<const std::byte> bytes, bool withResponse);
    // Drops the device's writes to that characteristic made before this call that have not gone out:
    // a stream whose bytes must arrive in order stops at a write the link refused. On the executor's
    // thread.
    void dropUnsentWrites (const juce::ValueTree& device, const juce::Uuid& characteristic);

    // Address text: six bytes, least significant first, two lower-case hex digits each, joined by "-".
    static juce::String addressToText (ble::Address address);
    // Any text that does not hold exactly six bytes gives 0, which matches no device.
    static ble::Address addressFromText (const juce::String& text);

    // Where every callback of the adapter runs, and its time source.
    ble::Executor& executor() const { return adapterExecutor; }
    ble::Clock& clock() const { return adapterClock; }

    juce::ValueTree state;

    class Impl;

private:
    ble::Executor& adapterExecutor;
    ble::Clock& adapterClock;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BleAdapter)
};
