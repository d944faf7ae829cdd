#pragma once

#include "platform/ble/BleTypes.h"
#include "platform/ble/Executor.h"
#include "sim/EventSource.h"

#include <gsl/span>

#include <atomic>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace sim
{
// One simulated Bluetooth LE peripheral: what it advertises, its link state, its GATT database and
// the writes it received. Simulated controllers plug their behaviour in through the write handler.
class SimPeer
{
public:
    struct Characteristic
    {
        juce::Uuid uuid;
        std::uint32_t properties = 0;
        ble::ClientConfiguration configuration = ble::ClientConfiguration::none;
        EventSource<std::vector<std::uint8_t>> valueChanged;
    };

    struct Service
    {
        juce::Uuid uuid;
        std::vector<std::shared_ptr<Characteristic>> characteristics;
    };

    struct Write
    {
        juce::Uuid characteristic;
        std::vector<std::uint8_t> bytes;
        ble::WriteOption option = ble::WriteOption::withResponse;
    };

    // Called on the executor for every write the peer takes, before the write completes.
    using WriteHandler = std::function<void (SimPeer&, const Write&)>;
    // Decides, as a write goes on the air, whether the link refuses it: the status it fails with.
    using WriteRefusal = std::function<std::optional<ble::CommunicationStatus> (const Write&)>;

    SimPeer (ble::Executor& executor, ble::Address address, juce::String name);

    ble::Address getAddress() const { return address; }
    juce::String getDeviceId() const;

    juce::String getName() const { return name; }
    void setName (const juce::String& newName) { name = newName; }

    // Advertising: the services listed in advertisements, and whether scan responses carry the name.
    void setAdvertisedServices (std::vector<juce::Uuid> services)
    {
        advertisedServices = std::move (services);
    }
    const std::vector<juce::Uuid>& getAdvertisedServices() const { return advertisedServices; }
    void setAdvertisesName (bool shouldAdvertise) { advertisesName = shouldAdvertise; }
    bool getAdvertisesName() const { return advertisesName; }

    // Presence: a peer out of range cannot be found, connected or written.
    bool isPresent() const { return present; }
    void setPresent (bool isInRange);

    // Pairing as the system keeps it; a paired peer may be connected before the program asks.
    void setPaired (bool isPaired) { paired = isPaired; }
    bool isPaired() const { return paired; }

    // The link: connecting and losing it tell every device object of this peer.
    bool isConnected() const { return connected; }
    void connect();
    void disconnect();
    ble::Subscription onConnectionChanged (std::function<void()> handler);

    // GATT database.
    Service& addService (const juce::Uuid& uuid,
                         std::initializer_list<std::pair<juce::Uuid, std::uint32_t>> characteristics);
    const std::vector<std::shared_ptr<Service>>& getServices() const { return services; }
    std::shared_ptr<Characteristic> findCharacteristic (const juce::Uuid& uuid) const;
    ble::ClientConfiguration getClientConfiguration (const juce::Uuid& characteristic) const;

    // The session's maximum PDU size; a change is announced to every open session.
    int getMaxPduSize() const { return maxPduSize; }
    void setMaxPduSize (int newSize);
    ble::Subscription onMaxPduSizeChanged (std::function<void()> handler);

    // Sends a value on every characteristic with that UUID that has notifications or indications on.
    void notify (const juce::Uuid& characteristic, gsl::span<const std::uint8_t> bytes);
    // Sends the value as several notifications, cut before each of the given offsets.
    void notifyInPieces (const juce::Uuid& characteristic, gsl::span<const std::uint8_t> bytes,
                         std::initializer_list<std::size_t> cuts);

    void setWriteHandler (WriteHandler handler) { writeHandler = std::move (handler); }
    void setWriteRefusal (WriteRefusal refusal) { writeRefusal = std::move (refusal); }
    std::optional<ble::CommunicationStatus> refuses (const Write& write) const;

    // Records a write as it goes on the air; safe from any thread.
    void receiveWrite (const Write& write);
    // Lets the behaviour answer a write; runs on the executor before the write completes.
    void answerWrite (const Write& write);
    std::vector<Write> getWrites() const;
    void clearWrites();

private:
    ble::Executor& executor;
    const ble::Address address;
    juce::String name;
    std::vector<juce::Uuid> advertisedServices;
    bool advertisesName = true;
    bool present = true;
    bool paired = false;
    // Read by writers on any thread.
    std::atomic<bool> connected{false};
    int maxPduSize = 247;
    std::vector<std::shared_ptr<Service>> services;
    EventSource<> connectionChanged;
    EventSource<> maxPduSizeChanged;
    WriteHandler writeHandler;
    WriteRefusal writeRefusal;
    mutable std::mutex writesLock;
    std::vector<Write> writes;
};
} // namespace sim
