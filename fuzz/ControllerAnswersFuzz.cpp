#include "core/IdentifiersBluetooth.h"
#include "core/IdentifiersModel.h"
#include "core/TreeHelpers.h"
#include "link/ControllerUuids.h"
#include "link/PotentialYuvo.h"
#include "platform/ble/Clock.h"
#include "platform/ble/Executor.h"
#include "sim/SimulatedBluetooth.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace
{
constexpr ble::Address address = 0x0a0b0c0d0e0f;

// A controller on the simulated radio that answers nothing of its own: every notification it sends
// comes from the input.
struct Radio
{
    Radio()
    {
        namespace properties = ble::CharacteristicProperties;
        auto& added = radio.addPeer (address, "Yuvo");
        added.setAdvertisedServices ({Yuvo::Uuids::midiService});
        added.addService (Yuvo::Uuids::controllerService,
                          {{Yuvo::Uuids::packetCharacteristic,
                            properties::write | properties::writeWithoutResponse | properties::notify}});
        added.addService (Yuvo::Uuids::midiService,
                          {{Yuvo::Uuids::midiCharacteristic,
                            properties::read | properties::writeWithoutResponse | properties::notify}});
        peer = &added;
    }

    ble::ManualClock clock;
    ble::ManualExecutor executor{clock};
    sim::SimulatedBluetooth radio{executor};
    sim::SimPeer* peer = nullptr;
};
} // namespace

// The controller's answers as its connection meets them, from the first notification of its set-up
// on: each input is a list of notifications, each a byte whose lowest bit picks the characteristic
// (the controller's own or BLE-MIDI) and whose other bits give the length, then that many bytes. The
// connection's timer runs after each; whatever arrives, nothing crashes or hangs.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    Radio air;
    BleAdapter adapter (nullptr, air.radio, air.executor, air.clock);
    air.executor.runPending();
    adapter.scan (true, {Yuvo::Uuids::midiService});
    air.executor.runPending();
    air.radio.advertise (address);
    air.executor.runPending();

    juce::ValueTree root (IDs::KESTROVA);
    root.appendChild (juce::ValueTree (IDs::AVAILABLE_DEVICES), nullptr);

    auto transport = std::make_unique<BleTransport>();
    transport->adapter = &adapter;
    transport->address = BleAdapter::addressToText (address);
    {
        PotentialYuvo<BleTransport> connection (std::move (transport), root,
                                                {[] (const Yuvo::GesturePayload&) {}});
        air.executor.runPending();

        std::size_t position = 0;
        while (position < size)
        {
            const auto head = data[position];
            const auto length = std::min<std::size_t> (head >> 1, size - position - 1);
            const auto& characteristic =
                (head & 1) != 0 ? Yuvo::Uuids::midiCharacteristic : Yuvo::Uuids::packetCharacteristic;
            air.peer->notify (characteristic, gsl::span<const std::uint8_t> (data + position + 1, length));
            position += 1 + length;

            air.executor.runPending();
            connection.timerCallback();
            air.clock.advance (PotentialYuvo<BleTransport>::timerIntervalMs);
            air.executor.runPending();
        }
    }
    air.executor.runPending();
    return 0;
}
