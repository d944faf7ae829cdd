#include "platform/ble/bluez/BluezDiscovery.h"

namespace ble::bluez
{
namespace
{
    bool mentions (const Change& change, std::initializer_list<const char*> properties)
    {
        for (const auto& property : change.properties)
            for (const auto* name : properties)
                if (property == name)
                    return true;
        return false;
    }
} // namespace

std::string defaultAdapterPath (const BluezBus& bus)
{
    const auto adapters = bus.pathsWith (interfaces::adapter);
    return adapters.empty() ? std::string() : adapters.front();
}

//==============================================================================
BluezAdapter::BluezAdapter (std::shared_ptr<BluezBus> busToUse, std::string adapterPath)
    : bus (std::move (busToUse))
    , path (std::move (adapterPath))
    , address (addressFromBluez (bus->get<std::string> (path, interfaces::adapter, "Address").value_or ("")))
{
}

void BluezAdapter::getRadio (Completion<std::shared_ptr<Radio>> completion)
{
    bus->getExecutor().post ([completion = std::move (completion), radio = std::make_shared<BluezRadio> (bus, path)]
                             { completion (AsyncStatus::completed, radio); });
}

//==============================================================================
BluezRadio::BluezRadio (std::shared_ptr<BluezBus> busToUse, std::string adapterPath)
    : bus (std::move (busToUse))
    , path (std::move (adapterPath))
    , stateChanged (bus->getExecutor())
{
    busSubscription = bus->listen (
        [this] (const Change& change)
        {
            if (change.path == path && change.interface == interfaces::adapter &&
                (change.kind != Change::Kind::changed || mentions (change, {"Powered"})))
                stateChanged.fire();
        });
}

RadioState BluezRadio::getState() const
{
    if (bus->find (path, interfaces::adapter) == nullptr)
        return RadioState::disabled;

    if (const auto powered = bus->get<bool> (path, interfaces::adapter, "Powered"))
        return *powered ? RadioState::on : RadioState::off;

    return RadioState::unknown;
}

Subscription BluezRadio::onStateChanged (std::function<void()> handler)
{
    return stateChanged.set (std::move (handler));
}

//==============================================================================
BluezAdvertisementWatcher::BluezAdvertisementWatcher (std::shared_ptr<BluezBus> busToUse)
    : bus (std::move (busToUse))
    , received (bus->getExecutor())
    , statusChanged (bus->getExecutor())
{
}

BluezAdvertisementWatcher::~BluezAdvertisementWatcher()
{
    // Discovery belongs to this connection: left running, the adapter would go on scanning. A start
    // still on its way is ended too, as BlueZ answers calls in order.
    if (discovering || starting)
        bus->call (adapterPath, interfaces::adapter, "StopDiscovery", {}, [] (const CallResult&) {});
}

void BluezAdvertisementWatcher::setStatus (AdvertisementWatcherStatus newStatus)
{
    status = newStatus;
    statusChanged.fire();
}

void BluezAdvertisementWatcher::start()
{
    if (status == AdvertisementWatcherStatus::started)
        return;

    adapterPath = defaultAdapterPath (*bus);
    const auto thisRequest = ++request;

    if (adapterPath.empty())
    {
        setStatus (AdvertisementWatcherStatus::aborted);
        return;
    }

    // Low energy only; the adapter keeps to the services it was asked for itself.
    starting = true;
    bus->call (adapterPath, interfaces::adapter, "SetDiscoveryFilter",
               [] (sdbus::MethodCall& call)
               { call << std::map<std::string, sdbus::Variant>{{"Transport", sdbus::Variant (std::string ("le"))}}; },
               whileAlive (alive,
                           [this, thisRequest] (const CallResult& result)
                           {
                               if (thisRequest != request || !result.succeeded())
                               {
                                   starting = false;
                                   if (thisRequest == request)
                                       setStatus (AdvertisementWatcherStatus::aborted);
                                   return;
                               }
                               bus->call (adapterPath, interfaces::adapter, "StartDiscovery", {},
                                          whileAlive (alive, [this, thisRequest] (const CallResult& started)
                                                      { discoveryStarted (thisRequest, started); }));
                           }));
}

void BluezAdvertisementWatcher::discoveryStarted (std::uint64_t startRequest, const CallResult& result)
{
    starting = false;

    // Stopped while the answer was on its way: a discovery that started after all is ended again.
    if (startRequest != request)
    {
        if (result.succeeded())
            bus->call (adapterPath, interfaces::adapter, "StopDiscovery", {}, [] (const CallResult&) {});
        return;
    }

    if (!result.succeeded())
    {
        setStatus (AdvertisementWatcherStatus::aborted);
        return;
    }

    discovering = true;

    busSubscription = bus->listen ([this] (const Change& change) { deviceChanged (change); });
    setStatus (AdvertisementWatcherStatus::started);

    // Devices heard lately are reported at once, as a fresh scan would hear them again.
    for (const auto& path : bus->pathsWith (interfaces::device))
        if (isBelow (path, adapterPath) && bus->get<std::int64_t> (path, interfaces::device, "RSSI").has_value())
            report (path);
}

void BluezAdvertisementWatcher::stop()
{
    ++request;
    busSubscription.reset();

    if (!discovering)
    {
        setStatus (AdvertisementWatcherStatus::stopped);
        return;
    }

    status = AdvertisementWatcherStatus::stopping;
    discovering = false;
    const auto thisRequest = request;
    bus->call (adapterPath, interfaces::adapter, "StopDiscovery", {},
               whileAlive (alive,
                           [this, thisRequest] (const CallResult&)
                           {
                               // Failed or not, this client's discovery is over.
                               if (thisRequest == request)
                                   setStatus (AdvertisementWatcherStatus::stopped);
                           }));
}

void BluezAdvertisementWatcher::deviceChanged (const Change& change)
{
    if (change.interface == interfaces::device && isBelow (change.path, adapterPath) &&
        (change.kind == Change::Kind::added ||
         (change.kind == Change::Kind::changed &&
          mentions (change, {"RSSI", "Name", "UUIDs", "ManufacturerData", "ServiceData", "TxPower"}))))
        report (change.path);

    // The adapter went away: no scan can go on.
    if (change.path == adapterPath && change.interface == interfaces::adapter &&
        change.kind == Change::Kind::removed)
    {
        ++request;
        discovering = false;
        busSubscription.reset();
        setStatus (AdvertisementWatcherStatus::aborted);
    }
}

void BluezAdvertisementWatcher::report (const std::string& devicePath)
{
    const auto rssi = bus->get<std::int64_t> (devicePath, interfaces::device, "RSSI");
    const auto address =
        addressFromBluez (bus->get<std::string> (devicePath, interfaces::device, "Address").value_or (""));

    // Not heard (a device BlueZ remembers) or not addressable: nothing was received.
    if (!rssi.has_value() || address == 0)
        return;

    Advertisement advertisement;
    advertisement.address = address;
    advertisement.rawSignalStrength = static_cast<std::int16_t> (*rssi);
    advertisement.localName =
        juce::String::fromUTF8 (bus->get<std::string> (devicePath, interfaces::device, "Name").value_or ("").c_str());
    for (const auto& uuid : bus->get<std::vector<std::string>> (devicePath, interfaces::device, "UUIDs")
                                .value_or (std::vector<std::string>{}))
        advertisement.serviceUuids.emplace_back (juce::String (uuid));
    received.fire (advertisement);
}

Subscription BluezAdvertisementWatcher::onReceived (std::function<void (const Advertisement&)> handler)
{
    return received.set (std::move (handler));
}

Subscription BluezAdvertisementWatcher::onStatusChanged (std::function<void()> handler)
{
    return statusChanged.set (std::move (handler));
}

//==============================================================================
BluezPairedDeviceWatcher::BluezPairedDeviceWatcher (std::shared_ptr<BluezBus> busToUse)
    : bus (std::move (busToUse))
    , added (bus->getExecutor())
    , removed (bus->getExecutor())
    , statusChanged (bus->getExecutor())
{
}

void BluezPairedDeviceWatcher::setStatus (DeviceWatcherStatus newStatus)
{
    status = newStatus;
    statusChanged.fire();
}

void BluezPairedDeviceWatcher::start()
{
    if (status == DeviceWatcherStatus::started || status == DeviceWatcherStatus::enumerationCompleted ||
        status == DeviceWatcherStatus::stopping)
        return;

    reported.clear();
    setStatus (DeviceWatcherStatus::started);
    bus->whenLoaded (whileAlive (alive, [this, thisRun = ++run]
                                 {
                                     if (thisRun == run)
                                         enumerate();
                                 }));
}

void BluezPairedDeviceWatcher::enumerate()
{
    for (const auto& path : bus->pathsWith (interfaces::device))
        if (bus->get<bool> (path, interfaces::device, "Paired").value_or (false))
            add (path);

    busSubscription = bus->listen ([this] (const Change& change) { deviceChanged (change); });
    setStatus (DeviceWatcherStatus::enumerationCompleted);
}

void BluezPairedDeviceWatcher::add (const std::string& path)
{
    reported.insert (path);
    DeviceInformation information;
    information.id = juce::String (path);
    const auto name = bus->get<std::string> (path, interfaces::device, "Name")
                          .value_or (bus->get<std::string> (path, interfaces::device, "Alias").value_or (""));
    information.name = juce::String::fromUTF8 (name.c_str());
    if (const auto connected = bus->get<bool> (path, interfaces::device, "Connected"))
        information.isConnected = *connected;
    added.fire (information);
}

void BluezPairedDeviceWatcher::deviceChanged (const Change& change)
{
    if (change.interface != interfaces::device)
        return;

    const auto known = reported.count (change.path) != 0;
    const auto paired = bus->get<bool> (change.path, interfaces::device, "Paired").value_or (false);

    if (paired && !known)
        add (change.path);
    else if (!paired && known)
    {
        reported.erase (change.path);
        removed.fire (juce::String (change.path));
    }
}

void BluezPairedDeviceWatcher::stop()
{
    if (status != DeviceWatcherStatus::started && status != DeviceWatcherStatus::enumerationCompleted)
        return;

    ++run;
    busSubscription.reset();
    setStatus (DeviceWatcherStatus::stopping);
    bus->getExecutor().post (whileAlive (alive, [this] { setStatus (DeviceWatcherStatus::stopped); }));
}

Subscription BluezPairedDeviceWatcher::onStatusChanged (std::function<void()> handler)
{
    return statusChanged.set (std::move (handler));
}

Subscription BluezPairedDeviceWatcher::onAdded (std::function<void (const DeviceInformation&)> handler)
{
    return added.set (std::move (handler));
}

Subscription BluezPairedDeviceWatcher::onRemoved (std::function<void (const juce::String& deviceId)> handler)
{
    return removed.set (std::move (handler));
}
} // namespace ble::bluez
