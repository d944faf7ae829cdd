#pragma once

#include "platform/ble/BleBackend.h"
#include "platform/ble/Executor.h"
#include "sim/EventSource.h"
#include "sim/SimFault.h"
#include "sim/SimPeer.h"

#include <deque>
#include <map>
#include <mutex>

namespace sim
{
// A simulated Bluetooth LE stack behind the platform interface: an adapter that may be missing,
// lack LE or have its radio off, peers that advertise, pair and connect, one GATT database per peer,
// and faults injected into any operation on demand.
class SimulatedBluetooth final : public ble::Backend
{
public:
    explicit SimulatedBluetooth (ble::Executor& executor);
    ~SimulatedBluetooth() override;

    // The adapter.
    void setAdapterPresent (bool present) { adapterPresent = present; }
    void setLowEnergySupported (bool supported) { lowEnergySupported = supported; }
    void setAdapterAddress (ble::Address address) { adapterAddress = address; }
    ble::Address getAdapterAddress() const { return adapterAddress; }
    // Tells every radio handle of the change.
    void setRadioState (ble::RadioState state);
    ble::RadioState getRadioState() const { return radioState; }

    // Peers live as long as the simulation; one taken out of range stays known.
    SimPeer& addPeer (ble::Address address, const juce::String& name);
    SimPeer* findPeer (ble::Address address) const;

    // The peer advertises once, heard by every started advertisement watcher (when the radio is on).
    void advertise (ble::Address address);
    // A raw advertisement, for packets without a name or with a changed service list.
    void advertise (const ble::Advertisement& advertisement);
    bool isScanning() const;

    // The system forgets a paired peer: every started paired-device watcher reports it removed.
    void unpair (ble::Address address);

    // The next `times` calls of the operation meet the fault.
    void injectFault (Operation operation, Fault fault, int times = 1);
    void clearFaults();

    ble::Executor& getExecutor() const { return executor; }

    // ble::Backend
    void findAdapters (ble::Completion<int> completion) override;
    void getDefaultAdapter (ble::Completion<std::shared_ptr<ble::Adapter>> completion) override;
    std::unique_ptr<ble::AdvertisementWatcher> createAdvertisementWatcher() override;
    std::unique_ptr<ble::DeviceWatcher> createPairedDeviceWatcher() override;
    void deviceFromAddress (ble::Address address,
                            ble::Completion<std::shared_ptr<ble::Device>> completion) override;
    void deviceFromId (const juce::String& deviceId,
                       ble::Completion<std::shared_ptr<ble::Device>> completion) override;
    void sessionFromDeviceId (const juce::String& deviceId,
                              ble::Completion<std::shared_ptr<ble::GattSession>> completion) override;

    // Used by the simulated platform objects.
    std::optional<Fault> takeFault (Operation operation);
    SimPeer* findPeerById (const juce::String& deviceId) const;
    ble::Subscription onRadioStateChanged (std::function<void()> handler);

    struct AdvertisementWatcherState;
    struct DeviceWatcherState;

private:
    template <typename Value>
    void complete (ble::Completion<Value> completion, Value value);

    // Applies a fault that ends the call early; true when it did.
    template <typename Value>
    bool completeWithFault (Operation operation, ble::Completion<Value>& completion);

    ble::Executor& executor;
    bool adapterPresent = true;
    bool lowEnergySupported = true;
    ble::Address adapterAddress = 0x00'1a'7d'da'71'13;
    ble::RadioState radioState = ble::RadioState::on;
    EventSource<> radioStateChanged;
    std::map<ble::Address, std::unique_ptr<SimPeer>> peers;
    std::vector<std::weak_ptr<AdvertisementWatcherState>> advertisementWatchers;
    std::vector<std::weak_ptr<DeviceWatcherState>> deviceWatchers;
    std::mutex faultsLock;
    std::map<Operation, std::deque<Fault>> faults;
};
} // namespace sim
