#pragma once

#include "link/BleConnectedDevice.h"
#include "platform/ble/Executor.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <map>
#include <memory>

// The adapter's GATT connections: connecting a device node, its session and connection status,
// service and characteristic discovery, notifications, and each device's write queue with one
// write in flight.
class BleAdapterConnections
{
public:
    // Writes still unanswered after this long are dropped and reported as failed.
    static constexpr int writeTimeoutMs = 5000;

    BleAdapterConnections (juce::ValueTree adapterTree, ble::Backend& backend, ble::Executor& executor);
    ~BleAdapterConnections();

    void connect (const juce::ValueTree& device, BleDevice::Callbacks callbacks);
    void disconnect (const juce::ValueTree& device);
    // Queues the bytes as the device's last write and releases it once its queue has emptied, or after
    // timeoutMs; its node and callbacks go at once. On the executor's thread.
    void disconnectAfter (const juce::ValueTree& device, const juce::Uuid& characteristicUuid,
                          gsl::span<const std::byte> lastWrite, bool withResponse, int timeoutMs);
    // The system forgot the device: drops its record, if any, and its node.
    void remove (ble::Address address);

    void discoverServices (juce::ValueTree node);
    void discoverCharacteristics (juce::ValueTree serviceNode);
    void enableNotifications (juce::ValueTree characteristicNode, bool indicate);

    // Any thread: the bytes are queued on the executor, to the device of that node or address text.
    void write (juce::ValueTree device, const juce::Uuid& characteristicUuid,
                gsl::span<const std::byte> bytes, bool withResponse);
    void write (const juce::String& addressText, const juce::Uuid& characteristicUuid,
                gsl::span<const std::byte> bytes, bool withResponse);
    // Drops the device's writes to that characteristic made before this call that have not started,
    // also those still on their way to its queue. On the executor's thread.
    void dropUnsentWrites (const juce::ValueTree& device, const juce::Uuid& characteristicUuid);

private:
    BleConnectedDevice* findRecord (ble::Address address) const;
    // The record a request was made for; a late answer must not reach a newer connection.
    BleConnectedDevice* findRecord (ble::Address address, std::uint64_t id) const;

    void connectCompleted (juce::ValueTree node, ble::Address address, int epoch,
                           std::shared_ptr<const BleDevice::Callbacks> callbacks, ble::AsyncStatus status,
                           std::shared_ptr<ble::Device> device);
    void sessionOpened (juce::ValueTree node, ble::Address address, std::uint64_t id, ble::AsyncStatus status,
                        std::shared_ptr<ble::GattSession> session);
    void connectionStatusChanged (juce::ValueTree node, ble::Address address);
    bool dropDevice (ble::Address address, bool close, juce::ValueTree node);
    BleWriteQueue::Write makeWrite (const juce::Uuid& characteristicUuid, gsl::span<const std::byte> bytes,
                                    bool withResponse);

    bool isConnected (ble::Address address, std::uint64_t id) const;
    void servicesDiscovered (juce::ValueTree node, ble::Address address, std::uint64_t id,
                             ble::AsyncStatus status, const ble::GattResult<ble::Services>& result);
    void characteristicsDiscovered (juce::ValueTree serviceNode, ble::Address address, std::uint64_t id,
                                    ble::AsyncStatus status,
                                    const ble::GattResult<ble::Characteristics>& result);
    static void clientConfigurationWritten (juce::ValueTree characteristicNode, ble::AsyncStatus status,
                                            const ble::GattWriteResult& result);

    void postWrite (std::function<ble::Address()> findAddress, const juce::Uuid& characteristicUuid,
                    gsl::span<const std::byte> bytes, bool withResponse);
    void queueWrite (ble::Address address, BleWriteQueue::Write pending);
    void processPendingWrites();
    void startHeadWrite (ble::Address address, BleConnectedDevice& record);
    bool isWriteInFlight (ble::Address address, std::uint64_t serial) const;
    void writeCompleted (ble::Address address, std::uint64_t serial, ble::AsyncStatus status,
                         const ble::GattWriteResult& result);
    void finishHeadWrite (ble::Address address, std::uint64_t serial, bool success);
    void closeIfWritten (ble::Address address);

    juce::ValueTree tree;
    ble::Backend& backend;
    ble::Executor& executor;

    juce::CriticalSection devicesLock;
    std::map<ble::Address, std::unique_ptr<BleConnectedDevice>> devices;
    // Bumped by every disconnect, so that a connect it overtook leaves nothing behind.
    std::map<ble::Address, int> connectEpochs;
    std::uint64_t lastRecordId = 0;
    std::uint64_t lastWriteSerial = 0;
    // Numbers the writes as they are made, on any thread.
    std::atomic<std::uint64_t> lastWriteSequence{0};

    JUCE_DECLARE_WEAK_REFERENCEABLE (BleAdapterConnections)
};
