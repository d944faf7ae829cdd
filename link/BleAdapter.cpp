#include "link/BleAdapter.h"

#include "core/IdentifiersBluetooth.h"
#include "core/Log.h"

#include <algorithm>
#include <deque>
#include <map>

namespace
{
juce::String asyncStatusText (ble::AsyncStatus status)
{
    switch (status)
    {
        case ble::AsyncStatus::started:
            return "Started";
        case ble::AsyncStatus::completed:
            return "Completed";
        case ble::AsyncStatus::canceled:
            return "Canceled";
        case ble::AsyncStatus::error:
            return "Error";
    }
    return "Unkown";
}

juce::String communicationStatusText (ble::CommunicationStatus status)
{
    switch (status)
    {
        case ble::CommunicationStatus::success:
            return "Success";
        case ble::CommunicationStatus::unreachable:
            return "Unreachable";
        case ble::CommunicationStatus::protocolError:
            return "ProtocolError";
        case ble::CommunicationStatus::accessDenied:
            return "AccessDenied";
    }
    return "Unkown";
}

template <typename Value>
void logCommunicationError (const char* prefix, const ble::GattResult<Value>& result)
{
    logMessage ("{}{}", prefix, communicationStatusText (result.status));

    if (result.status == ble::CommunicationStatus::protocolError)
        logMessage ("Protocol error: {}", static_cast<int> (result.protocolError.value_or (0)));
}

juce::ValueTree findAncestorOfType (const juce::ValueTree& tree, const juce::Identifier& type)
{
    for (auto ancestor = tree.getParent(); ancestor.isValid(); ancestor = ancestor.getParent())
        if (ancestor.hasType (type))
            return ancestor;

    return {};
}

juce::String uuidText (const juce::Uuid& uuid)
{
    return uuid.toDashedString();
}

// A result child: appended and removed at once, so that listeners see one addition and one removal.
void pulse (juce::ValueTree tree, const juce::Identifier& type)
{
    if (!tree.isValid())
        return;

    juce::ValueTree child (type);
    tree.appendChild (child, nullptr);
    tree.removeChild (child, nullptr);
}

int toPayloadSize (int maxPduSize)
{
    // The ATT header takes three bytes of every PDU.
    return std::max (0, maxPduSize - 3);
}
// Wraps a handler so that it does nothing once its owner is gone.
template <typename Owner, typename Function>
auto whileAlive (Owner* owner, Function function)
{
    return
        [weak = juce::WeakReference<Owner> (owner), function = std::move (function)] (auto&&... args) mutable
    {
        if (auto* self = weak.get())
            function (*self, std::forward<decltype (args)> (args)...);
    };
}
} // namespace

class BleAdapter::Impl final : private juce::ValueTree::Listener
{
public:
    Impl (juce::ValueTree adapterTree, ble::Backend& backendToUse, ble::Executor& executorToUse,
          ble::Clock& clockToUse)
        : tree (std::move (adapterTree))
        , backend (backendToUse)
        , executor (executorToUse)
        , clock (clockToUse)
        , pairedDeviceWatcher (backend.createPairedDeviceWatcher())
    {
        // Creates the weak-reference master now: writers on other threads take weak references too.
        juce::WeakReference<Impl>{this};

        tree.addListener (this);
        pairedAddedSubscription = pairedDeviceWatcher->onAdded (
            whileAlive (this, [] (Impl& self, const ble::DeviceInformation& information)
                        { self.pairedDeviceAdded (information); }));
        pairedRemovedSubscription = pairedDeviceWatcher->onRemoved (whileAlive (
            this, [] (Impl& self, const juce::String& deviceId) { self.pairedDeviceRemoved (deviceId); }));
        queryAdapters();
    }

    ~Impl() override
    {
        // Handlers still queued on the executor find the adapter gone.
        masterReference.clear();
        tree.removeListener (this);

        if (advertisementWatcher != nullptr &&
            advertisementWatcher->getStatus() == ble::AdvertisementWatcherStatus::started)
            advertisementWatcher->stop();

        const auto pairedStatus = pairedDeviceWatcher->getStatus();
        if (pairedStatus == ble::DeviceWatcherStatus::started ||
            pairedStatus == ble::DeviceWatcherStatus::enumerationCompleted)
            pairedDeviceWatcher->stop();

        const juce::ScopedLock lock (devicesLock);
        for (auto& [address, record] : devices)
            record->device->close();
    }

    void connect (const juce::ValueTree& device, BleDevice::Callbacks callbacks)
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
            whileAlive (
                this, [device, address, epoch,
                       callbacks = std::make_shared<const BleDevice::Callbacks> (std::move (callbacks))] (
                          Impl& self, ble::AsyncStatus status, std::shared_ptr<ble::Device> platformDevice)
                { self.connectCompleted (device, address, epoch, callbacks, status, platformDevice); }));
    }

    void disconnect (const juce::ValueTree& device)
    {
        if (!device.isValid())
            return;

        const auto address = addressFromText (device[IDs::address].toString());
        const juce::ScopedLock lock (devicesLock);

        // A connect still on its way must not bring the device back.
        ++connectEpochs[address];
        dropDevice (address, true, device);
    }

    void write (ble::Address address, const juce::Uuid& characteristicUuid, gsl::span<const std::byte> bytes,
                bool withResponse)
    {
        PendingWrite pending;
        pending.option = withResponse ? ble::WriteOption::withResponse : ble::WriteOption::withoutResponse;
        pending.characteristicUuid = characteristicUuid;
        pending.bytes.reserve (bytes.size());
        std::transform (bytes.begin(), bytes.end(), std::back_inserter (pending.bytes),
                        [] (std::byte value) { return std::to_integer<std::uint8_t> (value); });

        const juce::ScopedLock lock (devicesLock);
        auto* record = findRecord (address);

        if (record == nullptr)
            return;

        // Only the first characteristic with that UUID is written, even when two services hold one.
        pending.characteristic = record->findCharacteristic (characteristicUuid);
        if (pending.characteristic == nullptr)
            return;

        {
            const juce::ScopedLock queueLock (record->writeLock);
            record->pendingWrites.push_back (std::move (pending));
        }

        processPendingWrites();
    }

private:
    struct AdvertisedDevice
    {
        ble::Address address = 0;
        juce::String name;
        int rssi = 0;
        std::vector<juce::Uuid> serviceUuids;
    };

    struct PendingWrite
    {
        ble::WriteOption option = ble::WriteOption::withResponse;
        std::vector<std::uint8_t> bytes;
        juce::Uuid characteristicUuid;
        std::shared_ptr<ble::GattCharacteristic> characteristic;
    };

    struct ConnectedDevice
    {
        // Tells this connection from earlier and later ones of the same address.
        std::uint64_t id = 0;
        std::shared_ptr<ble::Device> device;
        std::shared_ptr<ble::GattSession> session;
        // Shared so that a callback may disconnect its own device while it runs.
        std::shared_ptr<const BleDevice::Callbacks> callbacks;
        juce::ValueTree node;
        std::vector<std::shared_ptr<ble::GattService>> services;
        std::vector<std::shared_ptr<ble::GattCharacteristic>> characteristics;
        juce::CriticalSection writeLock;
        std::deque<PendingWrite> pendingWrites;
        bool writeInFlight = false;
        std::uint64_t writeInFlightSerial = 0;
        // Declared last: revoked first when the record goes.
        ble::Subscription connectionStatusSubscription;
        ble::Subscription maxPduSubscription;
        std::map<juce::String, ble::Subscription> valueChangedSubscriptions;

        std::shared_ptr<ble::GattCharacteristic> findCharacteristic (const juce::Uuid& uuid) const
        {
            for (const auto& characteristic : characteristics)
                if (characteristic->getUuid() == uuid)
                    return characteristic;

            return {};
        }

        std::shared_ptr<ble::GattService> findService (const juce::Uuid& uuid) const
        {
            for (const auto& service : services)
                if (service->getUuid() == uuid)
                    return service;

            return {};
        }
    };

    ConnectedDevice* findRecord (ble::Address address) const
    {
        auto found = devices.find (address);
        return found != devices.end() ? found->second.get() : nullptr;
    }

    // The record a request was made for; a late answer must not reach a newer connection.
    ConnectedDevice* findRecord (ble::Address address, std::uint64_t id) const
    {
        auto* record = findRecord (address);
        return record != nullptr && record->id == id ? record : nullptr;
    }

    juce::ValueTree findDeviceNode (const juce::String& addressText) const
    {
        return tree.getChildWithProperty (IDs::address, addressText);
    }

    void setStatus (int status) { tree.setProperty (IDs::status, status, nullptr); }

    //==============================================================================
    // Availability: adapter query, radio access, radio state.

    void queryAdapters()
    {
        logMessage ("Querying Bluetooth adapters");
        backend.findAdapters (whileAlive (this, [] (Impl& self, ble::AsyncStatus status, int count)
                                          { self.adaptersFound (status, count); }));
    }

    void adaptersFound (ble::AsyncStatus status, int count)
    {
        if (status == ble::AsyncStatus::completed && count > 0)
        {
            logMessage ("Requesting access to default Bluetooth adapter");
            backend.getDefaultAdapter (whileAlive (
                this, [] (Impl& self, ble::AsyncStatus adapterStatus, std::shared_ptr<ble::Adapter> adapter)
                { self.defaultAdapterReceived (adapterStatus, adapter); }));
            return;
        }

        if (status == ble::AsyncStatus::completed)
            logMessage ("No Bluetooth adapter found");
        else
            logMessage ("Query failed: {}", asyncStatusText (status));

        setStatus (0);
    }

    void defaultAdapterReceived (ble::AsyncStatus status, const std::shared_ptr<ble::Adapter>& adapter)
    {
        if (status != ble::AsyncStatus::completed || adapter == nullptr)
        {
            setStatus (0);
            return;
        }

        const auto addressText = addressToText (adapter->getAddress());

        if (!adapter->isLowEnergySupported())
        {
            logMessage ("Adapter ({}) does not support Bluetooth LE", addressText);
            setStatus (0);
            return;
        }

        logMessage ("Requesting access to radio for adapter: {}, LE is supported", addressText);
        adapter->getRadio (
            whileAlive (this, [] (Impl& self, ble::AsyncStatus radioStatus, std::shared_ptr<ble::Radio> r)
                        { self.radioReceived (radioStatus, std::move (r)); }));
    }

    void radioReceived (ble::AsyncStatus status, std::shared_ptr<ble::Radio> newRadio)
    {
        if (status != ble::AsyncStatus::completed || newRadio == nullptr)
        {
            logMessage ("Failed to get access to radio");
            setStatus (0);
            return;
        }

        radio = std::move (newRadio);
        radioSubscription =
            radio->onStateChanged (whileAlive (this, [] (Impl& self) { self.setStatusFromRadio(); }));
        setStatusFromRadio();
    }

    void setStatusFromRadio()
    {
        switch (radio->getState())
        {
            case ble::RadioState::on:
                setStatus (2);
                break;
            case ble::RadioState::off:
                setStatus (1);
                break;
            case ble::RadioState::unknown:
            case ble::RadioState::disabled:
                setStatus (0);
                break;
        }
    }

    //==============================================================================
    // Commands.

    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override
    {
        if (child.hasType (IDs::DISCOVER_SERVICES))
            discoverServices (parent);
        else if (child.hasType (IDs::DISCOVER_CHARACTERISTICS))
            discoverCharacteristics (parent);
        else if (child.hasType (IDs::ENABLE_NOTIFICATIONS) || child.hasType (IDs::ENABLE_INDICATIONS))
            enableNotifications (parent, child.hasType (IDs::ENABLE_INDICATIONS));
        else if (child.hasType (IDs::SCAN))
            scanCommand (child);
    }

    void scanCommand (const juce::ValueTree& command)
    {
        if (static_cast<bool> (command[IDs::should_start]))
        {
            std::vector<juce::Uuid> filter;
            for (const auto& service : command)
                filter.emplace_back (service[IDs::uuid].toString());

            startScan (std::move (filter));
            return;
        }

        if (advertisementWatcher != nullptr &&
            advertisementWatcher->getStatus() == ble::AdvertisementWatcherStatus::started)
            advertisementWatcher->stop();
    }

    //==============================================================================
    // Scanning and device discovery.

    void startScan (std::vector<juce::Uuid> filter)
    {
        logMessage ("Bluetooth: Starting scan...");

        // The previous watcher is stopped so that its reports do not mix with the new filter's.
        advertisementSubscription.reset();
        if (advertisementWatcher != nullptr &&
            advertisementWatcher->getStatus() == ble::AdvertisementWatcherStatus::started)
            advertisementWatcher->stop();

        advertisementWatcher = backend.createAdvertisementWatcher();
        advertisementWatcher->setActiveScanning (true);
        advertisementSubscription = advertisementWatcher->onReceived (whileAlive (
            this, [filter = std::move (filter)] (Impl& self, const ble::Advertisement& advertisement)
            { self.advertisementReceived (advertisement, filter); }));

        const auto start = clock.getMillisecondCounter();
        const auto elapsed = [this, start]
        { return static_cast<int> (clock.getMillisecondCounter() - start); };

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

    void restartPairedDeviceWatcher()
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

    void advertisementReceived (const ble::Advertisement& advertisement,
                                const std::vector<juce::Uuid>& filter)
    {
        const juce::ScopedLock lock (advertisementsLock);

        auto& record = advertisedDevices[advertisement.address];
        record.address = advertisement.address;
        record.rssi = advertisement.rawSignalStrength;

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

    void updateDevice (const AdvertisedDevice& record)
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

    void pairedDeviceAdded (const ble::DeviceInformation& information)
    {
        const auto connected = information.isConnected.value_or (false);
        logMessage ("Device added: {} - {}, {}", information.name, information.id,
                    connected ? "connected" : "not connected");

        if (!connected)
            return;

        backend.deviceFromId (
            information.id, whileAlive (this, [name = information.name] (Impl& self, ble::AsyncStatus status,
                                                                         std::shared_ptr<ble::Device> device)
                                        { self.pairedDeviceOpened (name, status, device); }));
    }

    void pairedDeviceOpened (const juce::String& name, ble::AsyncStatus status,
                             const std::shared_ptr<ble::Device>& device)
    {
        if (status != ble::AsyncStatus::completed || device == nullptr)
        {
            logMessage (
                "Bluetooth: Error getting device: {} - please try un-pairing through Windows settings and "
                "restarting the computer",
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

    void pairedDeviceRemoved (const juce::String& deviceId)
    {
        logMessage ("Device removed: {}", deviceId);

        backend.deviceFromId (
            deviceId, whileAlive (this,
                                  [] (Impl& self, ble::AsyncStatus, std::shared_ptr<ble::Device> device)
                                  {
                                      if (device == nullptr)
                                          return;

                                      const auto address = device->getAddress();
                                      const juce::ScopedLock lock (self.devicesLock);

                                      if (!self.dropDevice (address, true, {}))
                                          self.tree.removeChild (
                                              self.findDeviceNode (addressToText (address)), nullptr);
                                  }));
    }

    //==============================================================================
    // Connection and GATT discovery.

    void connectCompleted (juce::ValueTree node, ble::Address address, int epoch,
                           std::shared_ptr<const BleDevice::Callbacks> callbacks, ble::AsyncStatus status,
                           std::shared_ptr<ble::Device> device)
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

        if (findRecord (address) != nullptr)
            return;

        auto record = std::make_unique<ConnectedDevice>();
        const auto id = ++lastRecordId;
        record->id = id;
        record->device = device;
        record->callbacks = std::move (callbacks);
        record->node = node;
        record->connectionStatusSubscription = device->onConnectionStatusChanged (whileAlive (
            this, [node, address] (Impl& self) { self.connectionStatusChanged (node, address); }));
        devices[address] = std::move (record);

        backend.sessionFromDeviceId (
            device->getDeviceId(),
            whileAlive (this, [node, address, id] (Impl& self, ble::AsyncStatus sessionStatus,
                                                   std::shared_ptr<ble::GattSession> session)
                        { self.sessionOpened (node, address, id, sessionStatus, session); }));
    }

    void sessionOpened (juce::ValueTree node, ble::Address address, std::uint64_t id, ble::AsyncStatus status,
                        std::shared_ptr<ble::GattSession> session)
    {
        const juce::ScopedLock lock (devicesLock);
        auto* record = findRecord (address, id);

        if (record == nullptr)
            return;

        if (status != ble::AsyncStatus::completed || session == nullptr)
        {
            // Without a session the device is of no use; drop it so that a later connect starts afresh.
            logMessage ("Bluetooth: Could not open GATT session: {}", addressToText (address));
            dropDevice (address, true, node);
            return;
        }

        record->session = session;
        session->setMaintainConnection (true);
        record->maxPduSubscription = session->onMaxPduSizeChanged (whileAlive (
            this,
            [node, session = std::weak_ptr<ble::GattSession> (session)] (Impl&) mutable
            {
                if (auto strong = session.lock())
                    node.setProperty (IDs::max_pdu_size, toPayloadSize (strong->getMaxPduSize()), nullptr);
            }));

        // Last: a listener may drop the device, and the record with it, on hearing the size.
        node.setProperty (IDs::max_pdu_size, toPayloadSize (session->getMaxPduSize()), nullptr);
    }

    void connectionStatusChanged (juce::ValueTree node, ble::Address address)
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
        {
            const juce::ScopedLock lock (devicesLock);
            dropDevice (address, false, node);
        }
    }

    // Forgets the device's record and removes its node (the given one, else the record's own).
    // Queued writes go with it. Called with devicesLock held; true when there was a record.
    bool dropDevice (ble::Address address, bool close, juce::ValueTree node)
    {
        auto found = devices.find (address);
        if (found == devices.end())
            return false;

        // Out of the map before anyone hears of it, so that listeners may call back in.
        auto record = std::move (found->second);
        devices.erase (found);

        if (close)
            record->device->close();

        if (!node.isValid())
            node = record->node;

        tree.removeChild (node, nullptr);
        return true;
    }

    void discoverServices (juce::ValueTree node)
    {
        const auto address = addressFromText (node[IDs::address].toString());
        const juce::ScopedLock lock (devicesLock);
        auto* record = findRecord (address);

        if (record == nullptr || !node.hasType (IDs::BLUETOOTH_DEVICE))
            return;

        record->device->getGattServices (
            whileAlive (this, [node, address, id = record->id] (Impl& self, ble::AsyncStatus status,
                                                                ble::GattResult<ble::Services> result)
                        { self.servicesDiscovered (node, address, id, status, result); }));
    }

    void servicesDiscovered (juce::ValueTree node, ble::Address address, std::uint64_t id,
                             ble::AsyncStatus status, const ble::GattResult<ble::Services>& result)
    {
        if (status != ble::AsyncStatus::completed)
        {
            logMessage ("Bluetooth: GetGattServicesAsync failed: {}", asyncStatusText (status));
            return;
        }

        const juce::ScopedLock lock (devicesLock);

        for (const auto& service : result.value)
        {
            // Looked up for every child: a listener of the last one may have dropped the device.
            auto* record = findRecord (address, id);
            if (record == nullptr)
                break;

            record->services.push_back (service);
            juce::ValueTree serviceNode (IDs::SERVICE);
            serviceNode.setProperty (IDs::uuid, uuidText (service->getUuid()), nullptr);
            node.appendChild (serviceNode, nullptr);
        }

        pulse (node, IDs::SERVICES_DISCOVERED);
    }

    void discoverCharacteristics (juce::ValueTree serviceNode)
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
            [service, serviceNode, address, id = record->id] (Impl& self, ble::AsyncStatus status,
                                                              ble::AccessStatus)
            {
                // Whether access was granted is not examined: the characteristics are asked for anyway.
                if (status != ble::AsyncStatus::completed)
                {
                    logMessage ("Bluetooth: RequestAccessAsync failed: {}", asyncStatusText (status));
                    return;
                }

                service->getCharacteristics (whileAlive (
                    &self,
                    [serviceNode, address, id] (Impl& impl, ble::AsyncStatus characteristicsStatus,
                                                ble::GattResult<ble::Characteristics> result) {
                        impl.characteristicsDiscovered (serviceNode, address, id, characteristicsStatus,
                                                        result);
                    }));
            }));
    }

    void characteristicsDiscovered (juce::ValueTree serviceNode, ble::Address address, std::uint64_t id,
                                    ble::AsyncStatus status,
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

        const juce::ScopedLock lock (devicesLock);

        for (const auto& characteristic : result.value)
        {
            // Looked up for every child: a listener of the last one may have dropped the device.
            auto* record = findRecord (address, id);
            if (record == nullptr)
                break;

            record->characteristics.push_back (characteristic);

            const auto properties = characteristic->getProperties();
            juce::ValueTree characteristicNode (IDs::CHARACTERISTIC);
            characteristicNode.setProperty (IDs::uuid, uuidText (characteristic->getUuid()), nullptr);
            characteristicNode.setProperty (IDs::can_write_with_response,
                                            (properties & ble::CharacteristicProperties::write) != 0,
                                            nullptr);
            characteristicNode.setProperty (
                IDs::can_write_without_response,
                (properties & ble::CharacteristicProperties::writeWithoutResponse) != 0, nullptr);
            serviceNode.appendChild (characteristicNode, nullptr);
        }
    }

    void enableNotifications (juce::ValueTree characteristicNode, bool indicate)
    {
        const auto node = findAncestorOfType (characteristicNode, IDs::BLUETOOTH_DEVICE);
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
            whileAlive (this,
                        [characteristicNode] (Impl&, ble::AsyncStatus status, ble::GattWriteResult result)
                        { clientConfigurationWritten (characteristicNode, status, result); }));

        // One subscription per characteristic: enabling again must not deliver every value twice.
        record->valueChangedSubscriptions[uuidText (uuid)] = characteristic->onValueChanged (
            whileAlive (this, [address, uuid] (Impl& self, gsl::span<const std::uint8_t> bytes)
                        { self.valueChanged (address, uuid, bytes); }));
    }

    static void clientConfigurationWritten (juce::ValueTree characteristicNode, ble::AsyncStatus status,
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

        pulse (characteristicNode, IDs::NOTIFICATIONS_ARE_ENABLED);
    }

    //==============================================================================
    // Notifications and the write queue.

    void valueChanged (ble::Address address, const juce::Uuid& uuid, gsl::span<const std::uint8_t> bytes)
    {
        const juce::ScopedLock lock (devicesLock);
        auto* record = findRecord (address);

        if (record == nullptr)
            return;

        const auto callbacks = record->callbacks;
        if (callbacks->onData)
            callbacks->onData (uuid, gsl::as_bytes (bytes));
    }

    void processPendingWrites()
    {
        const juce::ScopedLock lock (devicesLock);

        for (auto& [address, record] : devices)
            startHeadWrite (address, *record);
    }

    void startHeadWrite (ble::Address address, ConnectedDevice& record)
    {
        const juce::ScopedLock queueLock (record.writeLock);

        if (record.pendingWrites.empty() || record.writeInFlight)
            return;

        const auto& head = record.pendingWrites.front();
        const auto serial = ++lastWriteSerial;
        record.writeInFlight = true;
        record.writeInFlightSerial = serial;

        head.characteristic->writeValue (
            head.bytes, head.option,
            whileAlive (this,
                        [address, serial] (Impl& self, ble::AsyncStatus status, ble::GattWriteResult result)
                        { self.writeCompleted (address, serial, status, result); }));

        executor.postAfter (writeTimeoutMs, whileAlive (this,
                                                        [address, serial] (Impl& self)
                                                        {
                                                            if (self.isWriteInFlight (address, serial))
                                                            {
                                                                logMessage ("Bluetooth: Write timed out");
                                                                self.finishHeadWrite (address, serial, false);
                                                            }
                                                        }));
    }

    bool isWriteInFlight (ble::Address address, std::uint64_t serial) const
    {
        const juce::ScopedLock lock (devicesLock);
        auto* record = findRecord (address);
        return record != nullptr && record->writeInFlight && record->writeInFlightSerial == serial;
    }

    void writeCompleted (ble::Address address, std::uint64_t serial, ble::AsyncStatus status,
                         const ble::GattWriteResult& result)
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
    void finishHeadWrite (ble::Address address, std::uint64_t serial, bool success)
    {
        {
            const juce::ScopedLock lock (devicesLock);

            // A completion that arrives after its time-out finds another write in flight, or none.
            if (!isWriteInFlight (address, serial))
                return;

            auto* record = findRecord (address);
            PendingWrite finished;
            {
                const juce::ScopedLock queueLock (record->writeLock);
                finished = std::move (record->pendingWrites.front());
                record->pendingWrites.pop_front();
                record->writeInFlight = false;
            }

            const auto callbacks = record->callbacks;
            if (finished.option == ble::WriteOption::withResponse && callbacks->onWriteDone)
                callbacks->onWriteDone (finished.characteristicUuid, success);
        }

        processPendingWrites();
    }

    //==============================================================================
    juce::ValueTree tree;
    ble::Backend& backend;
    ble::Executor& executor;
    ble::Clock& clock;

    juce::CriticalSection advertisementsLock;
    std::map<ble::Address, AdvertisedDevice> advertisedDevices;

    juce::CriticalSection devicesLock;
    std::map<ble::Address, std::unique_ptr<ConnectedDevice>> devices;
    // Bumped by every disconnect, so that a connect it overtook leaves nothing behind.
    std::map<ble::Address, int> connectEpochs;
    std::uint64_t lastRecordId = 0;
    std::uint64_t lastWriteSerial = 0;

    std::shared_ptr<ble::Radio> radio;
    std::unique_ptr<ble::AdvertisementWatcher> advertisementWatcher;
    std::unique_ptr<ble::DeviceWatcher> pairedDeviceWatcher;

    // Subscriptions after what they observe: they are revoked first.
    ble::Subscription radioSubscription;
    ble::Subscription advertisementSubscription;
    ble::Subscription pairedAddedSubscription;
    ble::Subscription pairedRemovedSubscription;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Impl)
};

//==============================================================================
BleAdapter::BleAdapter (juce::ValueTree::Listener* listener, ble::Backend& backend, ble::Executor& executor,
                        ble::Clock& clock)
    : state (IDs::BLUETOOTH_ADAPTER)
{
    if (listener != nullptr)
        state.addListener (listener);

    impl = std::make_unique<Impl> (state, backend, executor, clock);
}

BleAdapter::~BleAdapter()
{
    impl.reset();
}

juce::ValueTree BleAdapter::connect (const juce::ValueTree& device, BleDevice::Callbacks callbacks)
{
    impl->connect (device, std::move (callbacks));
    return device;
}

void BleAdapter::disconnect (const juce::ValueTree& device)
{
    impl->disconnect (device);
}

void BleAdapter::scan (bool shouldStart, const std::vector<juce::Uuid>& services)
{
    juce::ValueTree command (IDs::SCAN);
    command.setProperty (IDs::should_start, shouldStart, nullptr);

    for (const auto& service : services)
    {
        juce::ValueTree child (IDs::SERVICE);
        child.setProperty (IDs::uuid, uuidText (service), nullptr);
        command.appendChild (child, nullptr);
    }

    state.appendChild (command, nullptr);
    state.removeChild (command, nullptr);
}

int BleAdapter::getMaxPdu (const juce::ValueTree& device)
{
    return static_cast<int> (device[IDs::max_pdu_size]);
}

void BleAdapter::writeCharacteristic (const juce::ValueTree& device, BleAdapter& adapter,
                                      const juce::Uuid& characteristic, gsl::span<const std::byte> bytes,
                                      bool withResponse)
{
    adapter.writeCharacteristic (device[IDs::address].toString(), characteristic, bytes, withResponse);
}

void BleAdapter::writeCharacteristic (const juce::String& address, const juce::Uuid& characteristic,
                                      gsl::span<const std::byte> bytes, bool withResponse)
{
    impl->write (addressFromText (address), characteristic, bytes, withResponse);
}

juce::String BleAdapter::addressToText (ble::Address address)
{
    juce::StringArray bytes;

    for (int i = 0; i < 6; ++i)
        bytes.add (
            juce::String::toHexString (static_cast<int> ((address >> (8 * i)) & 0xff)).paddedLeft ('0', 2));

    return bytes.joinIntoString ("-");
}

ble::Address BleAdapter::addressFromText (const juce::String& text)
{
    juce::MemoryBlock bytes;
    bytes.loadFromHexString (text);

    if (bytes.getSize() != 6)
        return 0;

    ble::Address address = 0;
    for (int i = 0; i < 6; ++i)
        address |= static_cast<ble::Address> (static_cast<std::uint8_t> (bytes[i])) << (8 * i);

    return address;
}
