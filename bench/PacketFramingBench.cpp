#include "link/BluetoothBridge.h"
#include "tests/support/RealtimeCounters.h"

#include <benchmark/benchmark.h>

#include <array>
#include <numeric>

namespace
{
constexpr std::size_t packetLength = 68;
constexpr std::size_t notificationLength = 20;

// Keeps what is written; the benchmark completes each write after the call has returned.
struct LoopbackTransport
{
    void write (const juce::Uuid&, gsl::span<const std::byte> bytes, bool)
    {
        std::memcpy (sent.data() + sentLength, bytes.data(), bytes.size());
        sentLength += bytes.size();
        ++pending;
    }

    std::array<std::uint8_t, 1024> sent{};
    std::size_t sentLength = 0;
    int pending = 0;
};

std::vector<std::uint8_t> gesturePacket()
{
    std::vector<std::uint8_t> packet (packetLength);
    std::iota (packet.begin(), packet.end(), std::uint8_t{3});
    packet[0] = 1;
    packet[1] = 120;
    packet[2] = packetLength - 4;
    packet[3] = 0;
    return packet;
}

// A 68-byte gesture packet sent through the link into a loopback transport in 20-byte writes, and the
// frame fed back in 20-byte notifications until the packet arrives.
void BM_PacketFramingRoundTrip (benchmark::State& state)
{
    const auto packet = gesturePacket();
    LoopbackTransport transport;
    std::size_t received = 0;
    BluetoothBridge<LoopbackTransport> bridge (
        transport, [&] (gsl::span<const std::byte> bytes) { received += bytes.size(); }, 20);
    std::size_t receiveAllocations = 0;
    std::size_t totalAllocations = 0;

    for (auto _ : state)
    {
        const RealtimeCountingScope total;
        transport.sentLength = 0;
        bridge.sendPacket (packet);

        while (transport.pending > 0)
        {
            --transport.pending;
            bridge.link.onWriteDone (true);
        }

        const RealtimeCountingScope receiving;
        const auto before = received;

        for (std::size_t offset = 0; received == before && offset < transport.sentLength;
             offset += notificationLength)
        {
            const auto length = std::min (notificationLength, transport.sentLength - offset);
            bridge.link.onDataReceived (
                gsl::as_bytes (gsl::span<const std::uint8_t> (transport.sent.data() + offset, length)));
        }

        receiveAllocations += static_cast<std::size_t> (receiving.counts().allocations);
        totalAllocations += static_cast<std::size_t> (total.counts().allocations);
    }

    if (received != packetLength * static_cast<std::size_t> (state.iterations()))
        state.SkipWithError ("packets were lost");

    const auto iterations = static_cast<double> (state.iterations());
    state.counters["receive_allocations"] = static_cast<double> (receiveAllocations) / iterations;
    state.counters["allocations"] = static_cast<double> (totalAllocations) / iterations;
}
BENCHMARK (BM_PacketFramingRoundTrip);

// The same 7-bit packing and unpacking over plain arrays, with nothing around it.
void BM_SevenBitReference (benchmark::State& state)
{
    const auto packetVector = gesturePacket();
    std::array<std::uint8_t, packetLength> packet{};
    std::copy (packetVector.begin(), packetVector.end(), packet.begin());
    constexpr std::size_t packedLength = (packetLength * 8 + 6) / 7;
    std::array<std::uint8_t, packedLength> packed{};
    std::array<std::uint8_t, packetLength> unpacked{};

    for (auto _ : state)
    {
        benchmark::DoNotOptimize (packet.data());
        std::size_t p = 0;
        packed[0] = packet[0] >> 1;

        for (std::size_t k = 1; k + 1 < packedLength; ++k)
        {
            const auto next = p + 1 < packetLength ? packet[p + 1] : 0;
            packed[k] =
                static_cast<std::uint8_t> (((packet[p] << (7 - k % 8)) & 0x7F) | (next >> (k % 8 + 1)));
            if (k % 8 != 7)
                ++p;
        }

        packed[packedLength - 1] =
            static_cast<std::uint8_t> ((packet[p] << (7 - (packedLength - 1) % 8)) & 0x7F);

        std::size_t i = 0;
        for (std::size_t k = 0; k < packetLength; ++k)
        {
            unpacked[k] =
                static_cast<std::uint8_t> ((packed[i] << (k % 7 + 1)) | (packed[i + 1] >> (6 - k % 7)));
            ++i;
            if (k % 7 == 6)
                ++i;
        }

        benchmark::DoNotOptimize (unpacked.data());
        benchmark::ClobberMemory();
    }

    if (unpacked != packet)
        state.SkipWithError ("the reference does not round-trip");
}
BENCHMARK (BM_SevenBitReference);
} // namespace
