#include "link/BluetoothMidiBridge.h"

namespace
{
struct DiscardingTransport
{
    void write (const juce::Uuid&, gsl::span<const std::byte>, bool) {}
};
} // namespace

// BLE-MIDI notifications from a controller: the first byte cuts the input into notifications of up
// to that many bytes, and every decoded message is echoed back through the sender.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;

    DiscardingTransport transport;
    BluetoothMidiBridge<DiscardingTransport>* self = nullptr;
    BluetoothMidiBridge<DiscardingTransport> bridge (
        transport, [] (gsl::span<const std::byte>) {},
        [&self] (const juce::MidiMessage& message) { self->sendMidi (message.withTimeStamp (0.0)); }, 20);
    self = &bridge;
    bridge.setWriteWithResponse (false);

    const auto cut = static_cast<std::size_t> (data[0]) + 1;
    auto bytes = gsl::as_bytes (gsl::span<const std::uint8_t> (data + 1, size - 1));

    while (!bytes.empty())
    {
        const auto take = std::min (cut, bytes.size());
        bridge.onDataReceived (bytes.first (take));
        bytes = bytes.subspan (take);
    }

    return 0;
}
