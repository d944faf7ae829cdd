#pragma once

#include "link/BleTransport.h"
#include "link/BluetoothBridge.h"
#include "link/PacketHeader.h"
#include "sim/SimController.h"
#include "tests/link/AdapterFixture.h"

#include <memory>
#include <vector>

// The packet link on the simulated radio: the adapter, a simulated controller and a manual executor;
// the packets the link delivers are collected.
namespace radio_bridge_test
{
using Bytes = std::vector<std::uint8_t>;

inline std::optional<Yuvo::Packet> parsed (const Bytes& bytes)
{
    return Yuvo::parsePacket (gsl::span<const std::uint8_t> (bytes));
}

class RadioBridgeTest : public adapter_test::AdapterTest
{
protected:
    // The PDU of the session; writes carry three bytes less.
    explicit RadioBridgeTest (int pdu = 247)
    {
        start();
        auto& peer = radio.addPeer (adapter_test::controllerAddress, "Yuvo");
        peer.setMaxPduSize (pdu);
        controller = std::make_unique<sim::SimController> (peer);
        transport.adapter = adapter.get();
        transport.address = BleAdapter::addressToText (adapter_test::controllerAddress);

        node = discover();
        adapter->connect (node, callbacks());
        pump();
        setUpNotifications (node);
        replaceBridge (static_cast<std::size_t> (BleAdapter::getMaxPdu (node)));
    }

    void replaceBridge (std::size_t maxPdu)
    {
        bridge = std::make_unique<BluetoothBridge<BleTransport>> (
            transport,
            [this] (gsl::span<const std::byte> bytes)
            {
                const auto* first = reinterpret_cast<const std::uint8_t*> (bytes.data());
                packets.emplace_back (first, first + bytes.size());
            },
            maxPdu);
    }

    BleDevice::Callbacks callbacks()
    {
        return {[this] (const juce::Uuid& uuid, gsl::span<const std::byte> bytes)
                {
                    if (uuid == Yuvo::Uuids::packetCharacteristic && bridge != nullptr)
                        bridge->link.onDataReceived (bytes);
                },
                [this] (const juce::Uuid& uuid, bool success)
                {
                    if (uuid == Yuvo::Uuids::packetCharacteristic && bridge != nullptr)
                        bridge->link.onWriteDone (success);
                }};
    }

    std::vector<std::size_t> writeLengths() const
    {
        std::vector<std::size_t> lengths;
        for (const auto& write : controller->getPeer().getWrites())
            lengths.push_back (write.bytes.size());
        return lengths;
    }

    ~RadioBridgeTest() override
    {
        bridge.reset();
        adapter.reset();
    }

    std::unique_ptr<sim::SimController> controller;
    BleTransport transport;
    juce::ValueTree node;
    std::unique_ptr<BluetoothBridge<BleTransport>> bridge;
    std::vector<Bytes> packets;
};
} // namespace radio_bridge_test
