#include "fuzz/FuzzInput.h"
#include "link/BluetoothMidiBridge.h"
#include "platform/virtual_midi/AlsaEventCoding.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{
struct DiscardingTransport
{
    void write (const juce::Uuid&, gsl::span<const std::byte>, bool) {}
};

using Bytes = std::vector<juce::uint8>;
} // namespace

// BLE-MIDI notifications of a controller on their way to its virtual output port: every message the
// bridge decodes goes through the sequencer encoder, and what a program reading the port decodes is
// that same message, one message at a time.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    virtual_midi::AlsaMidiEncoder encoder;
    virtual_midi::AlsaMidiDecoder decoder;
    DiscardingTransport transport;

    BluetoothMidiBridge<DiscardingTransport> bridge (
        transport, [] (gsl::span<const std::byte>) {},
        [&] (const juce::MidiMessage& message)
        {
            const Bytes sent (message.getRawData(), message.getRawData() + message.getRawDataSize());
            std::vector<Bytes> received;
            const auto complete =
                encoder.encode (sent.data(), sent.size(),
                                [&] (snd_seq_event_t& event)
                                {
                                    decoder.decode (event, [&] (const juce::uint8* bytes, std::size_t count)
                                                    { received.emplace_back (bytes, bytes + count); });
                                });
            if (complete && received != std::vector<Bytes>{sent})
                std::abort();
        },
        20);

    fuzz::forEachCut (data, size,
                      [&] (gsl::span<const std::uint8_t> notification)
                      { bridge.onDataReceived (gsl::as_bytes (notification)); });
    return 0;
}
