#include "platform/ble/bluez/BluezGatt.h"

#include <algorithm>

namespace ble::bluez
{
namespace
{
    juce::Uuid uuidOf (const BluezBus& bus, const std::string& path, const std::string& interface)
    {
        return juce::Uuid (juce::String (bus.get<std::string> (path, interface, "UUID").value_or ("")));
    }

    std::uint32_t propertiesFromFlags (const std::vector<std::string>& flags)
    {
        namespace bits = CharacteristicProperties;
        std::uint32_t result = 0;
        for (const auto& flag : flags)
        {
            if (flag == "read")
                result |= bits::read;
            else if (flag == "write")
                result |= bits::write;
            else if (flag == "write-without-response")
                result |= bits::writeWithoutResponse;
            else if (flag == "notify")
                result |= bits::notify;
            else if (flag == "indicate")
                result |= bits::indicate;
        }
        return result;
    }

    template <typename Value>
    void completeLater (Executor& executor, Completion<GattResult<Value>> completion,
                        CommunicationStatus status, Value value = {})
    {
        executor.post (
            [completion = std::move (completion), status, value = std::move (value)]
            {
                GattResult<Value> result;
                result.status = status;
                if (status == CommunicationStatus::success)
                    result.value = value;
                completion (AsyncStatus::completed, result);
            });
    }

    BluezBus::Reply writeReply (Completion<GattWriteResult> completion)
    {
        return [completion = std::move (completion)] (const CallResult& result)
        {
            GattWriteResult written;
            written.status = communicationStatusOf (result);
            completion (AsyncStatus::completed, written);
        };
    }
} // namespace

//==============================================================================
BluezDevice::BluezDevice (std::shared_ptr<BluezBus> busToUse, std::string devicePath)
    : bus (std::move (busToUse))
    , path (std::move (devicePath))
    , address (addressFromBluez (bus->get<std::string> (path, interfaces::device, "Address").value_or ("")))
    , connectionChanged (bus->getExecutor())
{
    busSubscription = bus->listen ([this] (const Change& change) { deviceChanged (change); });
}

BluezDevice::~BluezDevice()
{
    finishWaiting (CommunicationStatus::unreachable);
}

juce::String BluezDevice::getName() const
{
    const auto name = bus->get<std::string> (path, interfaces::device, "Name")
                          .value_or (bus->get<std::string> (path, interfaces::device, "Alias").value_or (""));
    return juce::String::fromUTF8 (name.c_str());
}

ConnectionStatus BluezDevice::getConnectionStatus() const
{
    return bus->get<bool> (path, interfaces::device, "Connected").value_or (false)
               ? ConnectionStatus::connected
               : ConnectionStatus::disconnected;
}

Subscription BluezDevice::onConnectionStatusChanged (std::function<void()> handler)
{
    return connectionChanged.set (std::move (handler));
}

void BluezDevice::deviceChanged (const Change& change)
{
    if (change.path != path || change.interface != interfaces::device)
        return;

    if (change.kind == Change::Kind::removed)
    {
        // Gone while in use: whatever waited on it ends, and its link is down.
        finishWaiting (CommunicationStatus::unreachable);
        busSubscription.reset();
        connectionChanged.fire();
        return;
    }

    for (const auto& property : change.properties)
    {
        if (property == "Connected")
            connectionChanged.fire();
        if (property == "ServicesResolved" &&
            bus->get<bool> (path, interfaces::device, "ServicesResolved").value_or (false))
            finishWaiting (CommunicationStatus::success);
    }
}

Services BluezDevice::listServices() const
{
    Services services;
    for (const auto& servicePath : bus->pathsWith (interfaces::service))
        if (isBelow (servicePath, path))
            services.push_back (std::make_shared<BluezService> (bus, servicePath));
    return services;
}

void BluezDevice::finishWaiting (CommunicationStatus status)
{
    auto waiting = std::exchange (waitingForServices, {});
    if (waiting.empty())
        return;

    const auto services = status == CommunicationStatus::success ? listServices() : Services{};
    for (auto& completion : waiting)
        completeLater (bus->getExecutor(), std::move (completion), status, services);
}

void BluezDevice::getGattServices (Completion<GattResult<Services>> completion)
{
    if (bus->find (path, interfaces::device) == nullptr)
    {
        completeLater (bus->getExecutor(), std::move (completion), CommunicationStatus::unreachable,
                       Services{});
        return;
    }

    waitingForServices.push_back (std::move (completion));

    if (bus->get<bool> (path, interfaces::device, "ServicesResolved").value_or (false))
    {
        finishWaiting (CommunicationStatus::success);
        return;
    }

    // Connecting resolves the services; one already on its way answers InProgress and is waited for.
    if (!bus->get<bool> (path, interfaces::device, "Connected").value_or (false))
        bus->call (path, interfaces::device, "Connect", {},
                   whileAlive (alive,
                               [this] (const CallResult& result)
                               {
                                   if (!result.succeeded() &&
                                       result.errorName != "org.bluez.Error.InProgress" &&
                                       result.errorName != "org.bluez.Error.AlreadyConnected")
                                       finishWaiting (communicationStatusOf (result));
                               }));
}

void BluezDevice::close()
{
    finishWaiting (CommunicationStatus::unreachable);
    busSubscription.reset();

    if (bus->get<bool> (path, interfaces::device, "Connected").value_or (false))
        bus->call (path, interfaces::device, "Disconnect", {}, [] (const CallResult&) {});
}

//==============================================================================
BluezSession::BluezSession (std::shared_ptr<BluezBus> busToUse, std::string path)
    : bus (std::move (busToUse))
    , devicePath (std::move (path))
    , maxPduSizeChanged (bus->getExecutor())
{
    lastReported = getMaxPduSize();
    busSubscription = bus->listen (
        [this] (const Change& change)
        {
            if (change.interface != interfaces::characteristic || !isBelow (change.path, devicePath))
                return;

            if (const auto size = getMaxPduSize(); size != lastReported)
            {
                lastReported = size;
                maxPduSizeChanged.fire();
            }
        });
}

void BluezSession::setMaintainConnection (bool maintain)
{
    if (maintain && !bus->get<bool> (devicePath, interfaces::device, "Connected").value_or (false))
        bus->call (devicePath, interfaces::device, "Connect", {}, [] (const CallResult&) {});
}

int BluezSession::getMaxPduSize() const
{
    auto largest = 0;
    for (const auto& path : bus->pathsWith (interfaces::characteristic))
        if (isBelow (path, devicePath))
            largest = std::max (
                largest, static_cast<int> (
                             bus->get<std::int64_t> (path, interfaces::characteristic, "MTU").value_or (0)));
    return largest > 0 ? largest : defaultMtu;
}

Subscription BluezSession::onMaxPduSizeChanged (std::function<void()> handler)
{
    return maxPduSizeChanged.set (std::move (handler));
}

//==============================================================================
BluezService::BluezService (std::shared_ptr<BluezBus> busToUse, std::string servicePath)
    : bus (std::move (busToUse))
    , path (std::move (servicePath))
    , uuid (uuidOf (*bus, path, interfaces::service))
{
}

void BluezService::requestAccess (Completion<AccessStatus> completion)
{
    // BlueZ asks for no consent per service.
    bus->getExecutor().post ([completion = std::move (completion)]
                             { completion (AsyncStatus::completed, AccessStatus::allowed); });
}

void BluezService::getCharacteristics (Completion<GattResult<Characteristics>> completion)
{
    if (bus->find (path, interfaces::service) == nullptr)
    {
        completeLater (bus->getExecutor(), std::move (completion), CommunicationStatus::unreachable,
                       Characteristics{});
        return;
    }

    Characteristics characteristics;
    for (const auto& characteristicPath : bus->pathsWith (interfaces::characteristic))
        if (bus->get<std::string> (characteristicPath, interfaces::characteristic, "Service") == path)
            characteristics.push_back (std::make_shared<BluezCharacteristic> (bus, characteristicPath));

    completeLater (bus->getExecutor(), std::move (completion), CommunicationStatus::success,
                   std::move (characteristics));
}

//==============================================================================
BluezCharacteristic::BluezCharacteristic (std::shared_ptr<BluezBus> busToUse, std::string characteristicPath)
    : bus (std::move (busToUse))
    , path (std::move (characteristicPath))
    , uuid (uuidOf (*bus, path, interfaces::characteristic))
    , properties (
          propertiesFromFlags (bus->get<std::vector<std::string>> (path, interfaces::characteristic, "Flags")
                                   .value_or (std::vector<std::string>{})))
{
}

void BluezCharacteristic::writeClientConfiguration (ClientConfiguration value,
                                                    Completion<GattWriteResult> completion)
{
    // BlueZ writes the descriptor itself; notify and indicate both start with StartNotify.
    bus->call (path, interfaces::characteristic,
               value == ClientConfiguration::none ? "StopNotify" : "StartNotify", {},
               writeReply (std::move (completion)));
}

Subscription BluezCharacteristic::onValueChanged (std::function<void (gsl::span<const std::uint8_t>)> handler)
{
    return bus->onValue (path, std::move (handler));
}

void BluezCharacteristic::writeValue (std::vector<std::uint8_t> bytes, WriteOption option,
                                      Completion<GattWriteResult> completion)
{
    const std::string type = option == WriteOption::withResponse ? "request" : "command";
    bus->call (
        path, interfaces::characteristic, "WriteValue",
        [bytes = std::move (bytes), type] (sdbus::MethodCall& call) {
            call << bytes << std::map<std::string, sdbus::Variant>{{"type", sdbus::Variant (type)}};
        },
        writeReply (std::move (completion)));
}
} // namespace ble::bluez
