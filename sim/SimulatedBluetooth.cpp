#include "sim/SimulatedBluetooth.h"

#include "sim/PostCompletion.h"
#include "sim/SimGatt.h"

#include <algorithm>

namespace sim
{
struct SimulatedBluetooth::AdvertisementWatcherState
{
    ble::AdvertisementWatcherStatus status = ble::AdvertisementWatcherStatus::created;
    // Bumped by every start and stop: a start still on its way loses to a later request.
    int request = 0;
    EventSource<ble::Advertisement> received;
    EventSource<> statusChanged;
};

struct SimulatedBluetooth::DeviceWatcherState
{
    ble::DeviceWatcherStatus status = ble::DeviceWatcherStatus::created;
    EventSource<ble::DeviceInformation> added;
    EventSource<juce::String> removed;
    EventSource<> statusChanged;
};

namespace
{
    ble::DeviceInformation describe (const SimPeer& peer)
    {
        return {peer.getDeviceId(), peer.getName(), peer.isConnected()};
    }

    class SimRadio final : public ble::Radio
    {
    public:
        explicit SimRadio (SimulatedBluetooth& owner)
            : simulation (owner)
        {
        }

        ble::RadioState getState() const override { return simulation.getRadioState(); }

        ble::Subscription onStateChanged (std::function<void()> handler) override
        {
            return simulation.onRadioStateChanged (std::move (handler));
        }

    private:
        SimulatedBluetooth& simulation;
    };

    class SimAdapter final : public ble::Adapter
    {
    public:
        SimAdapter (SimulatedBluetooth& owner, bool lowEnergy)
            : simulation (owner)
            , lowEnergySupported (lowEnergy)
        {
        }

        bool isLowEnergySupported() const override { return lowEnergySupported; }
        ble::Address getAddress() const override { return simulation.getAdapterAddress(); }

        void getRadio (ble::Completion<std::shared_ptr<ble::Radio>> completion) override
        {
            if (auto fault = simulation.takeFault (Operation::getRadio))
            {
                if (fault->kind != Fault::Kind::neverCompletes)
                    post (simulation.getExecutor(), std::move (completion), ble::AsyncStatus::error,
                          std::shared_ptr<ble::Radio>());
                return;
            }

            post (simulation.getExecutor(), std::move (completion), ble::AsyncStatus::completed,
                  std::shared_ptr<ble::Radio> (std::make_shared<SimRadio> (simulation)));
        }

    private:
        SimulatedBluetooth& simulation;
        const bool lowEnergySupported;
    };

    class SimAdvertisementWatcher final : public ble::AdvertisementWatcher
    {
    public:
        SimAdvertisementWatcher (SimulatedBluetooth& owner,
                                 std::shared_ptr<SimulatedBluetooth::AdvertisementWatcherState> watcherState)
            : simulation (owner)
            , state (std::move (watcherState))
        {
        }

        ble::AdvertisementWatcherStatus getStatus() const override { return state->status; }
        void setActiveScanning (bool) override {}

        // The system answers later, as a real one does: the status turns Started, or Aborted when
        // refused.
        void start() override
        {
            const auto request = ++state->request;
            const auto fault = simulation.takeFault (Operation::advertisementWatcherStart);

            if (fault.has_value() && fault->kind == Fault::Kind::neverCompletes)
                return;

            auto& executor = simulation.getExecutor();
            executor.post (
                [&executor, weak = std::weak_ptr<SimulatedBluetooth::AdvertisementWatcherState> (state),
                 request, refused = fault.has_value()]
                {
                    auto strong = weak.lock();
                    if (strong == nullptr || strong->request != request)
                        return;

                    strong->status = refused ? ble::AdvertisementWatcherStatus::aborted
                                             : ble::AdvertisementWatcherStatus::started;
                    strong->statusChanged.fire (executor);
                });
        }

        void stop() override
        {
            ++state->request;

            if (state->status != ble::AdvertisementWatcherStatus::started)
                return;

            state->status = ble::AdvertisementWatcherStatus::stopping;
            auto& executor = simulation.getExecutor();
            executor.post (
                [&executor, weak = std::weak_ptr<SimulatedBluetooth::AdvertisementWatcherState> (state)]
                {
                    auto strong = weak.lock();
                    if (strong == nullptr || strong->status != ble::AdvertisementWatcherStatus::stopping)
                        return;

                    strong->status = ble::AdvertisementWatcherStatus::stopped;
                    strong->statusChanged.fire (executor);
                });
        }

        ble::Subscription onStatusChanged (std::function<void()> handler) override
        {
            return state->statusChanged.add (std::move (handler));
        }

        ble::Subscription onReceived (std::function<void (const ble::Advertisement&)> handler) override
        {
            return state->received.add (std::move (handler));
        }

    private:
        SimulatedBluetooth& simulation;
        std::shared_ptr<SimulatedBluetooth::AdvertisementWatcherState> state;
    };

    class SimDeviceWatcher final : public ble::DeviceWatcher
    {
    public:
        SimDeviceWatcher (SimulatedBluetooth& owner,
                          std::shared_ptr<SimulatedBluetooth::DeviceWatcherState> watcherState,
                          std::function<std::vector<ble::DeviceInformation>()> listPairedDevices)
            : simulation (owner)
            , state (std::move (watcherState))
            , listPaired (std::move (listPairedDevices))
        {
        }

        ble::DeviceWatcherStatus getStatus() const override { return state->status; }

        void start() override
        {
            if (state->status == ble::DeviceWatcherStatus::started ||
                state->status == ble::DeviceWatcherStatus::enumerationCompleted ||
                state->status == ble::DeviceWatcherStatus::stopping)
                return;

            state->status = ble::DeviceWatcherStatus::started;

            for (const auto& information : listPaired())
                state->added.fire (simulation.getExecutor(), information);

            state->status = ble::DeviceWatcherStatus::enumerationCompleted;
        }

        // Stopping takes the system a while; the Stopped status is reported through the executor.
        void stop() override
        {
            if (state->status != ble::DeviceWatcherStatus::started &&
                state->status != ble::DeviceWatcherStatus::enumerationCompleted)
                return;

            state->status = ble::DeviceWatcherStatus::stopping;

            if (simulation.takeFault (Operation::pairedWatcherStop).has_value())
                return;

            auto& executor = simulation.getExecutor();
            executor.post (
                [&executor, weak = std::weak_ptr<SimulatedBluetooth::DeviceWatcherState> (state)]
                {
                    auto strong = weak.lock();
                    if (strong == nullptr || strong->status != ble::DeviceWatcherStatus::stopping)
                        return;

                    strong->status = ble::DeviceWatcherStatus::stopped;
                    strong->statusChanged.fire (executor);
                });
        }

        ble::Subscription onStatusChanged (std::function<void()> handler) override
        {
            return state->statusChanged.add (std::move (handler));
        }

        ble::Subscription onAdded (std::function<void (const ble::DeviceInformation&)> handler) override
        {
            return state->added.add (std::move (handler));
        }

        ble::Subscription onRemoved (std::function<void (const juce::String&)> handler) override
        {
            return state->removed.add (std::move (handler));
        }

    private:
        SimulatedBluetooth& simulation;
        std::shared_ptr<SimulatedBluetooth::DeviceWatcherState> state;
        std::function<std::vector<ble::DeviceInformation>()> listPaired;
    };

} // namespace

SimulatedBluetooth::SimulatedBluetooth (ble::Executor& executorToUse)
    : executor (executorToUse)
{
}

SimulatedBluetooth::~SimulatedBluetooth() = default;

void SimulatedBluetooth::setRadioState (ble::RadioState state)
{
    radioState = state;

    if (state != ble::RadioState::on)
        for (auto& [address, peer] : peers)
            peer->disconnect();

    radioStateChanged.fire (executor);
}

SimPeer& SimulatedBluetooth::addPeer (ble::Address address, const juce::String& name)
{
    auto& peer = peers[address];

    if (peer == nullptr)
        peer = std::make_unique<SimPeer> (executor, address, name);

    return *peer;
}

SimPeer* SimulatedBluetooth::findPeer (ble::Address address) const
{
    auto found = peers.find (address);
    return found != peers.end() ? found->second.get() : nullptr;
}

SimPeer* SimulatedBluetooth::findPeerById (const juce::String& deviceId) const
{
    for (const auto& [address, peer] : peers)
        if (peer->getDeviceId() == deviceId)
            return peer.get();

    return nullptr;
}

void SimulatedBluetooth::advertise (ble::Address address)
{
    auto* peer = findPeer (address);

    if (peer == nullptr || !peer->isPresent())
        return;

    ble::Advertisement advertisement;
    advertisement.address = address;
    advertisement.rawSignalStrength = -60;
    advertisement.localName = peer->getAdvertisesName() ? peer->getName() : juce::String();
    advertisement.serviceUuids = peer->getAdvertisedServices();
    advertise (advertisement);
}

void SimulatedBluetooth::advertise (const ble::Advertisement& advertisement)
{
    if (radioState != ble::RadioState::on)
        return;

    for (const auto& weak : advertisementWatchers)
        if (auto watcher = weak.lock();
            watcher != nullptr && watcher->status == ble::AdvertisementWatcherStatus::started)
            watcher->received.fire (executor, advertisement);
}

bool SimulatedBluetooth::isScanning() const
{
    return std::any_of (advertisementWatchers.begin(), advertisementWatchers.end(),
                        [] (const auto& weak)
                        {
                            auto watcher = weak.lock();
                            return watcher != nullptr &&
                                   watcher->status == ble::AdvertisementWatcherStatus::started;
                        });
}

void SimulatedBluetooth::unpair (ble::Address address)
{
    auto* peer = findPeer (address);

    if (peer == nullptr || !peer->isPaired())
        return;

    peer->setPaired (false);

    for (const auto& weak : deviceWatchers)
        if (auto watcher = weak.lock();
            watcher != nullptr && (watcher->status == ble::DeviceWatcherStatus::started ||
                                   watcher->status == ble::DeviceWatcherStatus::enumerationCompleted))
            watcher->removed.fire (executor, peer->getDeviceId());
}

void SimulatedBluetooth::injectFault (Operation operation, Fault fault, int times)
{
    const std::lock_guard<std::mutex> guard (faultsLock);

    for (int i = 0; i < times; ++i)
        faults[operation].push_back (fault);
}

void SimulatedBluetooth::clearFaults()
{
    const std::lock_guard<std::mutex> guard (faultsLock);
    faults.clear();
}

std::optional<Fault> SimulatedBluetooth::takeFault (Operation operation)
{
    const std::lock_guard<std::mutex> guard (faultsLock);
    auto found = faults.find (operation);

    if (found == faults.end() || found->second.empty())
        return {};

    auto fault = found->second.front();
    found->second.pop_front();
    return fault;
}

ble::Subscription SimulatedBluetooth::onRadioStateChanged (std::function<void()> handler)
{
    return radioStateChanged.add (std::move (handler));
}

template <typename Value>
void SimulatedBluetooth::complete (ble::Completion<Value> completion, Value value)
{
    post (executor, std::move (completion), ble::AsyncStatus::completed, std::move (value));
}

template <typename Value>
bool SimulatedBluetooth::completeWithFault (Operation operation, ble::Completion<Value>& completion)
{
    auto fault = takeFault (operation);

    if (!fault.has_value())
        return false;

    if (fault->kind != Fault::Kind::neverCompletes)
        post (executor, std::move (completion), ble::AsyncStatus::error, Value{});

    return true;
}

void SimulatedBluetooth::findAdapters (ble::Completion<int> completion)
{
    if (!completeWithFault (Operation::findAdapters, completion))
        complete (std::move (completion), adapterPresent ? 1 : 0);
}

void SimulatedBluetooth::getDefaultAdapter (ble::Completion<std::shared_ptr<ble::Adapter>> completion)
{
    if (completeWithFault (Operation::getDefaultAdapter, completion))
        return;

    std::shared_ptr<ble::Adapter> adapter;

    if (adapterPresent)
        adapter = std::make_shared<SimAdapter> (*this, lowEnergySupported);

    complete (std::move (completion), std::move (adapter));
}

std::unique_ptr<ble::AdvertisementWatcher> SimulatedBluetooth::createAdvertisementWatcher()
{
    auto state = std::make_shared<AdvertisementWatcherState>();
    advertisementWatchers.push_back (state);
    return std::make_unique<SimAdvertisementWatcher> (*this, std::move (state));
}

std::unique_ptr<ble::DeviceWatcher> SimulatedBluetooth::createPairedDeviceWatcher()
{
    auto state = std::make_shared<DeviceWatcherState>();
    deviceWatchers.push_back (state);

    return std::make_unique<SimDeviceWatcher> (*this, std::move (state),
                                               [this]
                                               {
                                                   std::vector<ble::DeviceInformation> paired;

                                                   for (const auto& [address, peer] : peers)
                                                       if (peer->isPaired() && peer->isPresent())
                                                           paired.push_back (describe (*peer));

                                                   return paired;
                                               });
}

void SimulatedBluetooth::deviceFromAddress (ble::Address address,
                                            ble::Completion<std::shared_ptr<ble::Device>> completion)
{
    if (completeWithFault (Operation::deviceFromAddress, completion))
        return;

    std::shared_ptr<ble::Device> device;

    if (auto* peer = findPeer (address); peer != nullptr && peer->isPresent())
        device = makeSimDevice (*this, *peer);

    complete (std::move (completion), std::move (device));
}

void SimulatedBluetooth::deviceFromId (const juce::String& deviceId,
                                       ble::Completion<std::shared_ptr<ble::Device>> completion)
{
    if (completeWithFault (Operation::deviceFromId, completion))
        return;

    std::shared_ptr<ble::Device> device;

    if (auto* peer = findPeerById (deviceId))
        device = makeSimDevice (*this, *peer);

    complete (std::move (completion), std::move (device));
}

void SimulatedBluetooth::sessionFromDeviceId (const juce::String& deviceId,
                                              ble::Completion<std::shared_ptr<ble::GattSession>> completion)
{
    if (completeWithFault (Operation::gattSession, completion))
        return;

    std::shared_ptr<ble::GattSession> session;

    if (auto* peer = findPeerById (deviceId); peer != nullptr && peer->isPresent())
        session = makeSimSession (*peer);

    complete (std::move (completion), std::move (session));
}
} // namespace sim
