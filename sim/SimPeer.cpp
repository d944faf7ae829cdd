#include "sim/SimPeer.h"

#include <algorithm>

namespace sim
{
SimPeer::SimPeer (ble::Executor& executorToUse, ble::Address peerAddress, juce::String peerName)
    : executor (executorToUse)
    , address (peerAddress)
    , name (std::move (peerName))
{
}

juce::String SimPeer::getDeviceId() const
{
    return "sim#" + juce::String::toHexString (static_cast<juce::int64> (address));
}

void SimPeer::setPresent (bool isInRange)
{
    present = isInRange;

    if (!present)
        disconnect();
}

void SimPeer::connect()
{
    if (connected || !present)
        return;

    connected = true;
    connectionChanged.fire (executor);
}

void SimPeer::disconnect()
{
    if (!connected)
        return;

    connected = false;

    // A new link starts without subscriptions.
    for (auto& service : services)
        for (auto& characteristic : service->characteristics)
            characteristic->configuration = ble::ClientConfiguration::none;

    connectionChanged.fire (executor);
}

ble::Subscription SimPeer::onConnectionChanged (std::function<void()> handler)
{
    return connectionChanged.add (std::move (handler));
}

SimPeer::Service&
SimPeer::addService (const juce::Uuid& uuid,
                     std::initializer_list<std::pair<juce::Uuid, std::uint32_t>> characteristics)
{
    auto service = std::make_shared<Service>();
    service->uuid = uuid;

    for (const auto& [characteristicUuid, properties] : characteristics)
    {
        auto characteristic = std::make_shared<Characteristic>();
        characteristic->uuid = characteristicUuid;
        characteristic->properties = properties;
        service->characteristics.push_back (std::move (characteristic));
    }

    services.push_back (std::move (service));
    return *services.back();
}

std::shared_ptr<SimPeer::Characteristic> SimPeer::findCharacteristic (const juce::Uuid& uuid) const
{
    for (const auto& service : services)
        for (const auto& characteristic : service->characteristics)
            if (characteristic->uuid == uuid)
                return characteristic;

    return {};
}

ble::ClientConfiguration SimPeer::getClientConfiguration (const juce::Uuid& characteristic) const
{
    if (auto found = findCharacteristic (characteristic))
        return found->configuration;

    return ble::ClientConfiguration::none;
}

void SimPeer::setMaxPduSize (int newSize)
{
    maxPduSize = newSize;
    maxPduSizeChanged.fire (executor);
}

ble::Subscription SimPeer::onMaxPduSizeChanged (std::function<void()> handler)
{
    return maxPduSizeChanged.add (std::move (handler));
}

void SimPeer::notify (const juce::Uuid& characteristic, gsl::span<const std::uint8_t> bytes)
{
    if (!connected)
        return;

    const std::vector<std::uint8_t> value (bytes.begin(), bytes.end());

    for (const auto& service : services)
        for (const auto& entry : service->characteristics)
            if (entry->uuid == characteristic && entry->configuration != ble::ClientConfiguration::none)
                entry->valueChanged.fire (executor, value);
}

void SimPeer::notifyInPieces (const juce::Uuid& characteristic, gsl::span<const std::uint8_t> bytes,
                              std::initializer_list<std::size_t> cuts)
{
    std::size_t start = 0;

    for (auto cut : cuts)
    {
        cut = std::clamp (cut, start, bytes.size());
        notify (characteristic, bytes.subspan (start, cut - start));
        start = cut;
    }

    notify (characteristic, bytes.subspan (start));
}

void SimPeer::receiveWrite (const Write& write)
{
    const std::lock_guard<std::mutex> guard (writesLock);
    writes.push_back (write);
}

std::optional<ble::CommunicationStatus> SimPeer::refuses (const Write& write) const
{
    return writeRefusal ? writeRefusal (write) : std::nullopt;
}

void SimPeer::answerWrite (const Write& write)
{
    if (writeHandler)
        writeHandler (*this, write);
}

std::vector<SimPeer::Write> SimPeer::getWrites() const
{
    const std::lock_guard<std::mutex> guard (writesLock);
    return writes;
}

void SimPeer::clearWrites()
{
    const std::lock_guard<std::mutex> guard (writesLock);
    writes.clear();
}
} // namespace sim
