#include "fuzz/FuzzInput.h"
#include "link/BluetoothMidiBridge.h"

namespace
{
struct DiscardingTransport
{
    void write (const juce::Uuid&, gsl::span<const std::byte>, bool) {}
};
} // namespace

// BLE-MIDI notifications from a controller: the first byte cuts the input into notifications of up
// to that many bytes, and every decoded message is echoed back through the sender. After each
// notification the write in flight completes, refused when the notification's length is odd.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    DiscardingTransport transport;
    BluetoothMidiBridge<DiscardingTransport>* self = nullptr;
    BluetoothMidiBridge<DiscardingTransport> bridge (
        transport, [] (gsl::span<const std::byte>) {},
        [&self] (const juce::MidiMessage& message) { self->sendMidi (message.withTimeStamp (0.0)); }, 20);
    self = &bridge;
    fuzz::forEachCut (data, size,
                      [&] (gsl::span<const std::uint8_t> notification)
                      {
                          bridge.onDataReceived (gsl::as_bytes (notification));
                          bridge.onWriteDone (notification.size() % 2 == 0);
                      });

    return 0;
}
