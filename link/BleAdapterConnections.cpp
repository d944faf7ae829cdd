#include "link/BleAdapterConnections.h"

#include "core/IdentifiersBluetooth.h"
#include "core/TreeHelpers.h"
#include "link/BleAdapterSupport.h"

#include <algorithm>

using namespace BleAdapterSupport;
using BleText::addressFromText;
using BleText::addressToText;
using BleText::asyncStatusText;
using BleText::uuidText;

BleAdapterConnections::BleAdapterConnections (juce::ValueTree adapterTree, ble::Backend& backendToUse,
                                              ble::Executor& executorToUse)
    : tree (std::move (adapterTree))
    , backend (backendToUse)
    , executor (executorToUse)
{
    // Creates the weak-reference master now: writers on other threads take weak references too.
    juce::WeakReference<BleAdapterConnections>{this};
}

BleAdapterConnections::~BleAdapterConnections()
{
    // Handlers still queued on the executor find the adapter gone.
    masterReference.clear();

    const juce::ScopedLock lock (devicesLock);
    for (auto& [address, record] : devices)
    {
        record->notifications->cutOff();

        // A closing device's last writes still go, ahead of the close; nobody hears how they end.
        if (record->closing)
            for (auto& write : record->writes.takeWaiting())
                write.characteristic->writeValue (std::move (write.bytes), write.option,
                                                  [] (ble::AsyncStatus, const ble::GattWriteResult&) {});

        record->device->close();
    }
}

BleConnectedDevice* BleAdapterConnections::findRecord (ble::Address address) const
{
    auto found = devices.find (address);
    return found != devices.end() ? found->second.get() : nullptr;
}

BleConnectedDevice* BleAdapterConnections::findRecord (ble::Address address, std::uint64_t id) const
{
    auto* record = findRecord (address);
    return record != nullptr && record->id == id ? record : nullptr;
}

//==============================================================================
// Connection.

void BleAdapterConnections::connect (const juce::ValueTree& device, BleDevice::Callbacks callbacks)
{
    if (!device.isValid())
        return;

    const auto address = addressFromText (device[IDs::address].toString());
    if (address == 0)
        return;

    int epoch = 0;
    {
        const juce::ScopedLock lock (devicesLock);
        epoch = connectEpochs[address];
    }

    backend.deviceFromAddress (
        address,
        whileAlive (this, [device, address, epoch,
                           callbacks = std::make_shared<const BleDevice::Callbacks> (std::move (callbacks))] (
                              BleAdapterConnections& self, ble::AsyncStatus status,
                              std::shared_ptr<ble::Device> platformDevice)
                    { self.connectCompleted (device, address, epoch, callbacks, status, platformDevice); }));
}

void BleAdapterConnections::disconnect (const juce::ValueTree& device)
{
    if (!device.isValid())
        return;

    const auto address = addressFromText (device[IDs::address].toString());
    {
        // A connect still on its way must not bring the device back.
        const juce::ScopedLock lock (devicesLock);
        ++connectEpochs[address];
    }

    dropDevice (address, true, device);
}

void BleAdapterConnections::disconnectAfter (const juce::ValueTree& device,
                                             const juce::Uuid& characteristicUuid,
                                             gsl::span<const std::byte> lastWrite, bool withResponse,
                                             int timeoutMs)
{
    if (!device.isValid())
        return;

    const auto address = addressFromText (device[IDs::address].toString());
    std::uint64_t id = 0;
    {
        const juce::ScopedLock lock (devicesLock);
        ++connectEpochs[address];
        auto* record = findRecord (address);

        // Still connecting: nothing can be written, and the epoch keeps the connect from completing.
        if (record == nullptr)
            return;

        id = record->id;
        record->callbacks = std::make_shared<const BleDevice::Callbacks>();
        record->notifications->cutOff();
        auto write = makeWrite (characteristicUuid, lastWrite, withResponse);
        write.characteristic = record->findCharacteristic (characteristicUuid);

        if (write.characteristic != nullptr)
            record->writes.push (std::move (write));

        record->closing = true;
    }

    tree.removeChild (device, nullptr);
    processPendingWrites();
    closeIfWritten (address);

    executor.postAfter (timeoutMs, whileAlive (this,
                                               [address, id] (BleAdapterConnections& self)
                                               {
                                                   if (!self.isConnected (address, id))
                                                       return;

                                                   logMessage ("Bluetooth: {} released before its last write "
                                                               "was done",
                                                               addressToText (address));
                                                   self.dropDevice (address, true, {});
                                               }));
}

void BleAdapterConnections::closeIfWritten (ble::Address address)
{
    {
        const juce::ScopedLock lock (devicesLock);
        auto* record = findRecord (address);

        if (record == nullptr || !record->closing || record->writes.size() > 0)
            return;
    }

    dropDevice (address, true, {});
}

void BleAdapterConnections::remove (ble::Address address)
{
    if (!dropDevice (address, true, {}))
        tree.removeChild (tree.getChildWithProperty (IDs::address, addressToText (address)), nullptr);
}

void BleAdapterConnections::connectCompleted (juce::ValueTree node, ble::Address address, int epoch,
                                              std::shared_ptr<const BleDevice::Callbacks> callbacks,
                                              ble::AsyncStatus status, std::shared_ptr<ble::Device> device)
{
    const juce::ScopedLock lock (devicesLock);

    // Disconnected while connecting, or its node went away: keep no record of it.
    if (connectEpochs[address] != epoch || node.getParent() != tree)
        return;

    if (status != ble::AsyncStatus::completed || device == nullptr)
    {
        logMessage ("Bluetooth: Device not found: {}", addressToText (address));
        return;
    }

    if (const auto* previous = findRecord (address); previous != nullptr)
    {
        if (!previous->closing)
            return;

        // A new connection does not wait for the last write of the one before.
        const juce::ScopedUnlock unlock (devicesLock);
        dropDevice (address, true, {});
    }

    auto record = std::make_unique<BleConnectedDevice>();
    const auto id = ++lastRecordId;
    record->id = id;
    record->device = device;
    record->notifications = std::make_shared<BleNotificationTarget> (callbacks);
    record->callbacks = std::move (callbacks);
    record->node = node;
    record->connectionStatusSubscription =
        device->onConnectionStatusChanged (whileAlive (this, [node, address] (BleAdapterConnections& self)
                                                       { self.connectionStatusChanged (node, address); }));
    devices[address] = std::move (record);

    backend.sessionFromDeviceId (
        device->getDeviceId(),
        whileAlive (this, [node, address, id] (BleAdapterConnections& self, ble::AsyncStatus sessionStatus,
                                               std::shared_ptr<ble::GattSession> session)
                    { self.sessionOpened (node, address, id, sessionStatus, session); }));
}

void BleAdapterConnections::sessionOpened (juce::ValueTree node, ble::Address address, std::uint64_t id,
                                           ble::AsyncStatus status, std::shared_ptr<ble::GattSession> session)
{
    const juce::ScopedLock lock (devicesLock);
    auto* record = findRecord (address, id);

    if (record == nullptr)
        return;

    if (status != ble::AsyncStatus::completed || session == nullptr)
    {
        // Without a session the device is of no use; drop it so that a later connect starts afresh.
        logMessage ("Bluetooth: Could not open GATT session: {}", addressToText (address));
        const juce::ScopedUnlock unlock (devicesLock);
        dropDevice (address, true, node);
        return;
    }

    record->session = session;
    session->setMaintainConnection (true);
    record->maxPduSubscription = session->onMaxPduSizeChanged (whileAlive (
        this,
        [node, session = std::weak_ptr<ble::GattSession> (session)] (BleAdapterConnections&) mutable
        {
            if (auto strong = session.lock())
                node.setProperty (IDs::max_pdu_size, toPayloadSize (strong->getMaxPduSize()), nullptr);
        }));

    // Last, and outside the lock: a listener may drop the device, and the record with it, on hearing
    // the size.
    const juce::ScopedUnlock unlock (devicesLock);
    node.setProperty (IDs::max_pdu_size, toPayloadSize (session->getMaxPduSize()), nullptr);
}

void BleAdapterConnections::connectionStatusChanged (juce::ValueTree node, ble::Address address)
{
    std::shared_ptr<ble::Device> device;
    {
        const juce::ScopedLock lock (devicesLock);
        if (auto* record = findRecord (address))
            device = record->device;
    }

    if (device == nullptr)
        return;

    const auto connected = device->getConnectionStatus() == ble::ConnectionStatus::connected;
    node.setProperty (IDs::is_connected, connected, nullptr);
    logMessage ("Connection status changed: {} ({}), {}", device->getName(), addressToText (address),
                connected ? "true" : "false");

    if (!connected)
        dropDevice (address, false, node);
}

// Forgets the device's record and removes its node (the given one, else the record's own).
// Queued writes go with it. True when there was a record.
bool BleAdapterConnections::dropDevice (ble::Address address, bool close, juce::ValueTree node)
{
    std::unique_ptr<BleConnectedDevice> record;
    {
        const juce::ScopedLock lock (devicesLock);
        auto found = devices.find (address);
        if (found == devices.end())
            return false;

        // Out of the map before anyone hears of it, so that listeners may call back in.
        record = std::move (found->second);
        devices.erase (found);
    }

    // From here on its owner hears nothing, also from a notification arriving on another thread now.
    record->notifications->cutOff();

    if (close)
        record->device->close();

    if (!node.isValid())
        node = record->node;

    tree.removeChild (node, nullptr);
    return true;
}

//==============================================================================
// GATT discovery and notifications.

void BleAdapterConnections::discoverServices (juce::ValueTree node)
{
    const auto address = addressFromText (node[IDs::address].toString());
    const juce::ScopedLock lock (devicesLock);
    auto* record = findRecord (address);

    if (record == nullptr || !node.hasType (IDs::BLUETOOTH_DEVICE))
        return;

    record->device->getGattServices (whileAlive (
        this, [node, address, id = record->id] (BleAdapterConnections& self, ble::AsyncStatus status,
                                                ble::GattResult<ble::Services> result)
        { self.servicesDiscovered (node, address, id, status, result); }));
}

void BleAdapterConnections::servicesDiscovered (juce::ValueTree node, ble::Address address, std::uint64_t id,
                                                ble::AsyncStatus status,
                                                const ble::GattResult<ble::Services>& result)
{
    if (status != ble::AsyncStatus::completed)
    {
        logMessage ("Bluetooth: GetGattServicesAsync failed: {}", asyncStatusText (status));
        return;
    }

    if (result.status != ble::CommunicationStatus::success)
    {
        logCommunicationError ("Bluetooth: Error getting services: ", result);
        return;
    }

    {
        // A new discovery replaces what the last one found, characteristics included.
        const juce::ScopedLock lock (devicesLock);
        auto* record = findRecord (address, id);
        if (record == nullptr)
            return;

        record->services = result.value;
        record->characteristics.clear();
    }

    for (int i = node.getNumChildren(); --i >= 0;)
        if (node.getChild (i).hasType (IDs::SERVICE))
            node.removeChild (i, nullptr);

    for (const auto& service : result.value)
    {
        // Looked up for every child: a listener of the last one may have dropped the device.
        if (!isConnected (address, id))
            break;

        juce::ValueTree serviceNode (IDs::SERVICE);
        serviceNode.setProperty (IDs::uuid, uuidText (service->getUuid()), nullptr);
        node.appendChild (serviceNode, nullptr);
    }

    postCommandChild (node, IDs::SERVICES_DISCOVERED);
}

bool BleAdapterConnections::isConnected (ble::Address address, std::uint64_t id) const
{
    const juce::ScopedLock lock (devicesLock);
    return findRecord (address, id) != nullptr;
}

void BleAdapterConnections::discoverCharacteristics (juce::ValueTree serviceNode)
{
    const auto node = serviceNode.getParent();
    if (!node.hasType (IDs::BLUETOOTH_DEVICE))
        return;

    const auto address = addressFromText (node[IDs::address].toString());
    const juce::ScopedLock lock (devicesLock);
    auto* record = findRecord (address);

    if (record == nullptr)
        return;

    auto service = record->findService (juce::Uuid (serviceNode[IDs::uuid].toString()));
    if (service == nullptr)
        return;

    service->requestAccess (whileAlive (
        this,
        [service, serviceNode, address, id = record->id] (BleAdapterConnections& self,
                                                          ble::AsyncStatus status, ble::AccessStatus)
        {
            // Whether access was granted is not examined: the characteristics are asked for anyway.
            if (status != ble::AsyncStatus::completed)
            {
                logMessage ("Bluetooth: RequestAccessAsync failed: {}", asyncStatusText (status));
                return;
            }

            service->getCharacteristics (
                whileAlive (&self,
                            [serviceNode, address, id] (BleAdapterConnections& connections,
                                                        ble::AsyncStatus characteristicsStatus,
                                                        ble::GattResult<ble::Characteristics> result) {
                                connections.characteristicsDiscovered (serviceNode, address, id,
                                                                       characteristicsStatus, result);
                            }));
        }));
}

void BleAdapterConnections::characteristicsDiscovered (juce::ValueTree serviceNode, ble::Address address,
                                                       std::uint64_t id, ble::AsyncStatus status,
                                                       const ble::GattResult<ble::Characteristics>& result)
{
    if (status != ble::AsyncStatus::completed)
    {
        logMessage ("Bluetooth: GetCharacteristicsAsync failed: {}", asyncStatusText (status));
        return;
    }

    if (result.status != ble::CommunicationStatus::success)
    {
        logCommunicationError ("Bluetooth: Error getting characteristics: ", result);
        return;
    }

    for (const auto& characteristic : result.value)
    {
        {
            // Looked up for every child: a listener of the last one may have dropped the device.
            const juce::ScopedLock lock (devicesLock);
            auto* record = findRecord (address, id);
            if (record == nullptr)
                break;

            record->characteristics.push_back (characteristic);
        }

        const auto properties = characteristic->getProperties();
        juce::ValueTree characteristicNode (IDs::CHARACTERISTIC);
        characteristicNode.setProperty (IDs::uuid, uuidText (characteristic->getUuid()), nullptr);
        characteristicNode.setProperty (IDs::can_write_with_response,
                                        (properties & ble::CharacteristicProperties::write) != 0, nullptr);
        characteristicNode.setProperty (
            IDs::can_write_without_response,
            (properties & ble::CharacteristicProperties::writeWithoutResponse) != 0, nullptr);
        serviceNode.appendChild (characteristicNode, nullptr);
    }
}

void BleAdapterConnections::enableNotifications (juce::ValueTree characteristicNode, bool indicate)
{
    const auto node = getParentOfType (characteristicNode, IDs::BLUETOOTH_DEVICE);
    const auto address = addressFromText (node[IDs::address].toString());
    const juce::Uuid uuid (characteristicNode[IDs::uuid].toString());

    const juce::ScopedLock lock (devicesLock);
    auto* record = findRecord (address);

    if (record == nullptr)
        return;

    auto characteristic = record->findCharacteristic (uuid);
    if (characteristic == nullptr)
        return;

    characteristic->writeClientConfiguration (
        indicate ? ble::ClientConfiguration::indicate : ble::ClientConfiguration::notify,
        whileAlive (this, [characteristicNode] (BleAdapterConnections&, ble::AsyncStatus status,
                                                ble::GattWriteResult result)
                    { clientConfigurationWritten (characteristicNode, status, result); }));

    // One subscription per characteristic: enabling again must not deliver every value twice. The
    // values arrive on the backend's notification thread and go straight to the owner.
    record->valueChangedSubscriptions[uuidText (uuid)] = characteristic->onValueChanged (
        [target = record->notifications, uuid] (gsl::span<const std::uint8_t> bytes)
        { target->deliver (uuid, gsl::as_bytes (bytes)); });
}

void BleAdapterConnections::clientConfigurationWritten (juce::ValueTree characteristicNode,
                                                        ble::AsyncStatus status,
                                                        const ble::GattWriteResult& result)
{
    if (status != ble::AsyncStatus::completed)
    {
        logMessage ("Error enabling notifications: {}", asyncStatusText (status));
        return;
    }

    if (result.status != ble::CommunicationStatus::success)
    {
        logCommunicationError ("Error enabling notifications: ", result);
        return;
    }

    postCommandChild (characteristicNode, IDs::NOTIFICATIONS_ARE_ENABLED);
}

//==============================================================================
// Writes.

void BleAdapterConnections::write (juce::ValueTree device, const juce::Uuid& characteristicUuid,
                                   gsl::span<const std::byte> bytes, bool withResponse)
{
    postWrite ([device] { return addressFromText (device[IDs::address].toString()); }, characteristicUuid,
               bytes, withResponse);
}

void BleAdapterConnections::write (const juce::String& addressText, const juce::Uuid& characteristicUuid,
                                   gsl::span<const std::byte> bytes, bool withResponse)
{
    postWrite ([addressText] { return addressFromText (addressText); }, characteristicUuid, bytes,
               withResponse);
}

BleWriteQueue::Write BleAdapterConnections::makeWrite (const juce::Uuid& characteristicUuid,
                                                       gsl::span<const std::byte> bytes, bool withResponse)
{
    BleWriteQueue::Write write;
    write.option = withResponse ? ble::WriteOption::withResponse : ble::WriteOption::withoutResponse;
    write.characteristicUuid = characteristicUuid;
    write.sequence = ++lastWriteSequence;
    write.bytes.reserve (bytes.size());
    std::transform (bytes.begin(), bytes.end(), std::back_inserter (write.bytes),
                    [] (std::byte value) { return std::to_integer<std::uint8_t> (value); });
    return write;
}

// Any thread may write: the bytes are copied here and queued on the executor, where the device's
// records, its tree and the platform are used.
void BleAdapterConnections::postWrite (std::function<ble::Address()> findAddress,
                                       const juce::Uuid& characteristicUuid, gsl::span<const std::byte> bytes,
                                       bool withResponse)
{
    auto pending = makeWrite (characteristicUuid, bytes, withResponse);

    executor.post (whileAlive (this, [findAddress = std::move (findAddress),
                                      pending = std::move (pending)] (BleAdapterConnections& self) mutable
                               { self.queueWrite (findAddress(), std::move (pending)); }));
}

void BleAdapterConnections::dropUnsentWrites (const juce::ValueTree& device,
                                              const juce::Uuid& characteristicUuid)
{
    const auto upTo = lastWriteSequence.load();
    const juce::ScopedLock lock (devicesLock);

    if (auto* record = findRecord (addressFromText (device[IDs::address].toString())))
        record->writes.dropUnsent (characteristicUuid, upTo);
}

void BleAdapterConnections::queueWrite (ble::Address address, BleWriteQueue::Write pending)
{
    {
        const juce::ScopedLock lock (devicesLock);
        auto* record = findRecord (address);

        // A closing device has had its last write.
        if (record == nullptr || record->closing)
            return;

        // Only the first characteristic with that UUID is written, even when two services hold one.
        pending.characteristic = record->findCharacteristic (pending.characteristicUuid);
        if (pending.characteristic == nullptr)
            return;

        record->writes.push (std::move (pending));
    }

    processPendingWrites();
}

void BleAdapterConnections::processPendingWrites()
{
    const juce::ScopedLock lock (devicesLock);

    for (auto& [address, record] : devices)
        startHeadWrite (address, *record);
}

void BleAdapterConnections::startHeadWrite (ble::Address address, BleConnectedDevice& record)
{
    const auto serial = lastWriteSerial + 1;
    const auto* head = record.writes.startNext (serial);

    if (head == nullptr)
        return;

    lastWriteSerial = serial;
    head->characteristic->writeValue (
        head->bytes, head->option,
        whileAlive (this, [address, serial] (BleAdapterConnections& self, ble::AsyncStatus status,
                                             ble::GattWriteResult result)
                    { self.writeCompleted (address, serial, status, result); }));

    executor.postAfter (writeTimeoutMs, whileAlive (this,
                                                    [address, serial] (BleAdapterConnections& self)
                                                    {
                                                        if (self.isWriteInFlight (address, serial))
                                                        {
                                                            logMessage ("Bluetooth: Write timed out");
                                                            self.finishHeadWrite (address, serial, false);
                                                        }
                                                    }));
}

bool BleAdapterConnections::isWriteInFlight (ble::Address address, std::uint64_t serial) const
{
    const juce::ScopedLock lock (devicesLock);
    auto* record = findRecord (address);
    return record != nullptr && record->writes.isInFlight (serial);
}

void BleAdapterConnections::writeCompleted (ble::Address address, std::uint64_t serial,
                                            ble::AsyncStatus status, const ble::GattWriteResult& result)
{
    if (status != ble::AsyncStatus::completed)
        logMessage ("Bluetooth: WriteValueWithResultAsync completed with error: {}",
                    asyncStatusText (status));
    else if (result.status != ble::CommunicationStatus::success)
        logCommunicationError ("Bluetooth: Error writing characteristic: ", result);

    finishHeadWrite (address, serial,
                     status == ble::AsyncStatus::completed &&
                         result.status == ble::CommunicationStatus::success);
}

// Retires the write in flight: a failed one is dropped and reported too, so the queue goes on.
void BleAdapterConnections::finishHeadWrite (ble::Address address, std::uint64_t serial, bool success)
{
    std::optional<BleWriteQueue::Write> finished;
    std::shared_ptr<const BleDevice::Callbacks> callbacks;
    {
        const juce::ScopedLock lock (devicesLock);
        auto* record = findRecord (address);

        // A completion that arrives after its time-out finds another write in flight, or none.
        if (record == nullptr)
            return;

        finished = record->writes.finish (serial);
        if (!finished.has_value())
            return;

        callbacks = record->callbacks;
    }

    if ((finished->option == ble::WriteOption::withResponse || !success) && callbacks->onWriteDone)
        callbacks->onWriteDone (finished->characteristicUuid, success);

    processPendingWrites();
    closeIfWritten (address);
}
