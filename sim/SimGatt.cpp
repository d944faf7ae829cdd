#include "sim/SimGatt.h"

#include "sim/PostCompletion.h"
#include "sim/SimulatedBluetooth.h"

namespace sim
{
namespace
{
    // A GATT request the fault stands in for: no answer, an error, or the peer's failed answer.
    template <typename Value>
    void postFault (ble::Executor& executor, ble::Completion<ble::GattResult<Value>> completion,
                    const Fault& fault)
    {
        if (fault.kind == Fault::Kind::neverCompletes)
            return;

        post (executor, std::move (completion),
              fault.kind == Fault::Kind::asyncError ? ble::AsyncStatus::error : ble::AsyncStatus::completed,
              ble::GattResult<Value>{fault.status, fault.protocolError, {}});
    }

    template <typename Value>
    void postStatus (ble::Executor& executor, ble::Completion<ble::GattResult<Value>> completion,
                     ble::CommunicationStatus status)
    {
        post (executor, std::move (completion), ble::AsyncStatus::completed,
              ble::GattResult<Value>{status, {}, {}});
    }

    class SimCharacteristic final : public ble::GattCharacteristic
    {
    public:
        SimCharacteristic (SimulatedBluetooth& owner, SimPeer& peerToUse,
                           std::shared_ptr<SimPeer::Characteristic> entryToUse)
            : simulation (owner)
            , peer (peerToUse)
            , entry (std::move (entryToUse))
        {
        }

        juce::Uuid getUuid() const override { return entry->uuid; }
        std::uint32_t getProperties() const override { return entry->properties; }

        void writeClientConfiguration (ble::ClientConfiguration value,
                                       ble::Completion<ble::GattWriteResult> completion) override
        {
            auto& executor = simulation.getExecutor();

            if (auto fault = simulation.takeFault (Operation::writeClientConfiguration))
            {
                // The peer took the value; its answer is lost.
                if (fault->kind == Fault::Kind::neverCompletes)
                    entry->configuration = value;

                postFault (executor, std::move (completion), *fault);
                return;
            }

            if (!peer.isConnected())
            {
                postStatus (executor, std::move (completion), ble::CommunicationStatus::unreachable);
                return;
            }

            entry->configuration = value;
            postStatus (executor, std::move (completion), ble::CommunicationStatus::success);
        }

        ble::Subscription
        onValueChanged (std::function<void (gsl::span<const std::uint8_t>)> handler) override
        {
            return entry->valueChanged.add (
                [handler = std::move (handler)] (std::vector<std::uint8_t> value)
                { handler (gsl::span<const std::uint8_t> (value.data(), value.size())); });
        }

        void writeValue (std::vector<std::uint8_t> bytes, ble::WriteOption option,
                         ble::Completion<ble::GattWriteResult> completion) override
        {
            auto& executor = simulation.getExecutor();

            if (auto fault = simulation.takeFault (Operation::writeValue))
            {
                postFault (executor, std::move (completion), *fault);
                return;
            }

            if (!peer.isConnected())
            {
                postStatus (executor, std::move (completion), ble::CommunicationStatus::unreachable);
                return;
            }

            SimPeer::Write write{entry->uuid, std::move (bytes), option};

            if (const auto refusal = peer.refuses (write))
            {
                postStatus (executor, std::move (completion), *refusal);
                return;
            }

            peer.receiveWrite (write);

            executor.post (
                [&peerToAnswer = peer, write = std::move (write), completion = std::move (completion)]
                {
                    peerToAnswer.answerWrite (write);
                    completion (ble::AsyncStatus::completed,
                                ble::GattWriteResult{ble::CommunicationStatus::success, {}, {}});
                });
        }

    private:
        SimulatedBluetooth& simulation;
        SimPeer& peer;
        std::shared_ptr<SimPeer::Characteristic> entry;
    };

    class SimService final : public ble::GattService
    {
    public:
        SimService (SimulatedBluetooth& owner, SimPeer& peerToUse,
                    std::shared_ptr<SimPeer::Service> serviceToUse)
            : simulation (owner)
            , peer (peerToUse)
            , service (std::move (serviceToUse))
        {
        }

        juce::Uuid getUuid() const override { return service->uuid; }

        void requestAccess (ble::Completion<ble::AccessStatus> completion) override
        {
            auto status = ble::AccessStatus::allowed;

            if (auto fault = simulation.takeFault (Operation::requestAccess))
            {
                if (fault->kind == Fault::Kind::neverCompletes)
                    return;

                if (fault->kind == Fault::Kind::asyncError)
                {
                    post (simulation.getExecutor(), std::move (completion), ble::AsyncStatus::error, status);
                    return;
                }

                status = ble::AccessStatus::denied;
            }

            post (simulation.getExecutor(), std::move (completion), ble::AsyncStatus::completed, status);
        }

        void getCharacteristics (ble::Completion<ble::GattResult<ble::Characteristics>> completion) override
        {
            auto& executor = simulation.getExecutor();
            using Result = ble::GattResult<ble::Characteristics>;

            if (auto fault = simulation.takeFault (Operation::getCharacteristics))
            {
                postFault (executor, std::move (completion), *fault);
                return;
            }

            if (!peer.isConnected())
            {
                postStatus (executor, std::move (completion), ble::CommunicationStatus::unreachable);
                return;
            }

            Result result{ble::CommunicationStatus::success, {}, {}};

            for (const auto& characteristic : service->characteristics)
                result.value.push_back (
                    std::make_shared<SimCharacteristic> (simulation, peer, characteristic));

            post (executor, std::move (completion), ble::AsyncStatus::completed, std::move (result));
        }

    private:
        SimulatedBluetooth& simulation;
        SimPeer& peer;
        std::shared_ptr<SimPeer::Service> service;
    };

    class SimSession final : public ble::GattSession
    {
    public:
        explicit SimSession (SimPeer& peerToUse)
            : peer (peerToUse)
        {
        }

        void setMaintainConnection (bool maintain) override
        {
            if (maintain)
                peer.connect();
        }

        int getMaxPduSize() const override { return peer.getMaxPduSize(); }

        ble::Subscription onMaxPduSizeChanged (std::function<void()> handler) override
        {
            return peer.onMaxPduSizeChanged (std::move (handler));
        }

    private:
        SimPeer& peer;
    };

    class SimDevice final : public ble::Device
    {
    public:
        SimDevice (SimulatedBluetooth& owner, SimPeer& peerToUse)
            : simulation (owner)
            , peer (peerToUse)
        {
        }

        juce::String getName() const override { return peer.getName(); }
        ble::Address getAddress() const override { return peer.getAddress(); }
        juce::String getDeviceId() const override { return peer.getDeviceId(); }

        ble::ConnectionStatus getConnectionStatus() const override
        {
            return peer.isConnected() ? ble::ConnectionStatus::connected
                                      : ble::ConnectionStatus::disconnected;
        }

        ble::Subscription onConnectionStatusChanged (std::function<void()> handler) override
        {
            return peer.onConnectionChanged (std::move (handler));
        }

        void getGattServices (ble::Completion<ble::GattResult<ble::Services>> completion) override
        {
            auto& executor = simulation.getExecutor();
            using Result = ble::GattResult<ble::Services>;

            if (auto fault = simulation.takeFault (Operation::gattServices))
            {
                postFault (executor, std::move (completion), *fault);
                return;
            }

            // Asking the peer itself brings the link up, as the system does.
            peer.connect();

            if (!peer.isConnected())
            {
                postStatus (executor, std::move (completion), ble::CommunicationStatus::unreachable);
                return;
            }

            Result result{ble::CommunicationStatus::success, {}, {}};

            for (const auto& service : peer.getServices())
                result.value.push_back (std::make_shared<SimService> (simulation, peer, service));

            post (executor, std::move (completion), ble::AsyncStatus::completed, std::move (result));
        }

        void close() override
        {
            if (!closed)
            {
                closed = true;
                peer.disconnect();
            }
        }

    private:
        SimulatedBluetooth& simulation;
        SimPeer& peer;
        bool closed = false;
    };
} // namespace

std::shared_ptr<ble::Device> makeSimDevice (SimulatedBluetooth& simulation, SimPeer& peer)
{
    return std::make_shared<SimDevice> (simulation, peer);
}

std::shared_ptr<ble::GattSession> makeSimSession (SimPeer& peer)
{
    return std::make_shared<SimSession> (peer);
}
} // namespace sim
