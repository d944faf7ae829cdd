#include "link/BluetoothBridge.h"
#include "link/PacketHeader.h"

namespace
{
struct NoTransport
{
    void write (const juce::Uuid&, gsl::span<const std::byte>, bool) {}
};
} // namespace

// Notifications as the controller might send them: each input byte gives the length of the next
// notification, whose bytes follow; every packet the link reassembles goes through parsePacket.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    NoTransport transport;
    BluetoothBridge<NoTransport> bridge (
        transport, [] (gsl::span<const std::byte> packet) { Yuvo::parsePacket (packet); }, 20);
    auto input = gsl::span<const std::uint8_t> (data, size);

    while (!input.empty())
    {
        const auto length = std::min<std::size_t> (input[0], input.size() - 1);
        bridge.link.onDataReceived (gsl::as_bytes (input.subspan (1, length)));
        input = input.subspan (1 + length);
    }

    return 0;
}
