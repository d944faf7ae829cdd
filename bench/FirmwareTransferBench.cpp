#include "core/IdentifiersFirmware.h"
#include "core/TreeHelpers.h"
#include "firmware/FirmwareUpdater.h"
#include "link/BleAdapter.h"
#include "platform/ble/Clock.h"
#include "platform/ble/Executor.h"
#include "sim/DfuTarget.h"
#include "sim/SimulatedBluetooth.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr std::size_t imageSize = 176256;

std::vector<std::uint8_t> imageBytes (std::size_t size, std::uint32_t seed)
{
    std::vector<std::uint8_t> bytes (size);
    for (auto& byte : bytes)
    {
        seed = seed * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t> (seed >> 24);
    }
    return bytes;
}

struct TransferResult
{
    bool finished = false;
    juce::String error;
    sim::DfuTarget::Traffic traffic;
    // Simulated time from START_UPDATE to the end.
    int elapsedMs = 0;
};

// One whole update of a controller running its application, over the simulated link: PRN 10, data
// objects of 4096 bytes. A raised MTU takes effect once the first object is executed; `arrange` may set
// faults.
TransferResult runTransfer (const std::vector<std::uint8_t>& init, const std::vector<std::uint8_t>& firmware,
                            int mtu, int raisedMtu, const std::function<void (sim::DfuTarget&)>& arrange = {})
{
    ble::ManualClock clock;
    ble::ManualExecutor executor{clock};
    sim::SimulatedBluetooth radio{executor};

    sim::DfuTarget::Options options;
    options.mtu = mtu;
    options.dataObjectSize = 4096;
    options.expectedFirmware = firmware;
    sim::DfuTarget target (radio, options);

    if (raisedMtu > 0)
        target.onStep = [&target, raisedMtu] (const sim::DfuTarget::Step&)
        {
            if (target.getExecutedBytes() >= 4096 && target.bootloader().getMaxPduSize() != raisedMtu)
                target.bootloader().setMaxPduSize (raisedMtu);
        };

    if (arrange)
        arrange (target);

    BleAdapter adapter (nullptr, radio, executor, clock);
    executor.runPending();
    adapter.scan (true, {sim::DfuTarget::dfuService});

    FirmwareUpdater updater (adapter, BleAdapter::addressToText (options.address),
                             juce::MemoryBlock (init.data(), init.size()),
                             juce::MemoryBlock (firmware.data(), firmware.size()));
    postCommandChild (updater.getState(), IDs::START_UPDATE);

    const auto state = updater.getState();
    int elapsed = 0;
    for (; elapsed < 600000 && !state[IDs::finished] && state[IDs::error].toString().isEmpty(); elapsed += 10)
    {
        executor.runPending();
        clock.advance (10);
    }

    return {static_cast<bool> (state[IDs::finished]), state[IDs::error].toString(), target.getTraffic(),
            elapsed};
}

void reportTransfer (benchmark::State& state, int mtu, int raisedMtu)
{
    const auto init = imageBytes (142, 7);
    const auto firmware = imageBytes (imageSize, 11);
    TransferResult result;

    for (auto _ : state)
    {
        result = runTransfer (init, firmware, mtu, raisedMtu);

        if (!result.finished)
        {
            state.SkipWithError ("the update did not finish");
            return;
        }
    }

    state.counters["link_efficiency"] =
        static_cast<double> (imageSize) / static_cast<double> (result.traffic.linkBytes);
    state.counters["packets"] = result.traffic.packets;
    state.counters["seconds"] = result.elapsedMs / 1000.0;
    state.counters["rewinds"] = result.traffic.rewinds;
    state.counters["transfers"] = benchmark::Counter (1, benchmark::Counter::kIsIterationInvariantRate);
}

// Share of the link's bytes that carried the image, at the given ATT MTU.
void BM_FirmwareTransfer (benchmark::State& state)
{
    reportTransfer (state, static_cast<int> (state.range (0)), 0);
}

// The same with the MTU starting at the first argument and raised to the second after the first object.
void BM_FirmwareTransferRaisedMtu (benchmark::State& state)
{
    reportTransfer (state, static_cast<int> (state.range (0)), static_cast<int> (state.range (1)));
}

// A whole update of an image of the given size in KiB at MTU 247: its cost should grow with the image,
// not faster.
void BM_FirmwareImageSize (benchmark::State& state)
{
    const auto init = imageBytes (142, 7);
    const auto firmware = imageBytes (static_cast<std::size_t> (state.range (0)) * 1024, 11);
    for (auto _ : state)
        if (!runTransfer (init, firmware, 247, 0).finished)
        {
            state.SkipWithError ("the update did not finish");
            return;
        }
}

// Fifteen whole updates over a link that refuses each packet and request write at random with a chance
// of one in the first argument, at the ATT MTU of the second, each update with its own seed: how many finish,
// and for those the share of the link's bytes that carried the image and the simulated seconds they took, on
// average.
void BM_FirmwareTransferRefusedWrites (benchmark::State& state)
{
    constexpr int updates = 15;
    const auto init = imageBytes (142, 7);
    const auto firmware = imageBytes (imageSize, 11);
    const auto oneIn = static_cast<int> (state.range (0));
    const auto mtu = static_cast<int> (state.range (1));
    int finished = 0;
    juce::StringArray errors;
    double efficiency = 0.0, seconds = 0.0;

    for (auto _ : state)
    {
        finished = 0;
        errors.clear();
        efficiency = seconds = 0.0;

        for (int seed = 1; seed <= updates; ++seed)
        {
            auto random = std::make_shared<std::minstd_rand> (static_cast<std::uint32_t> (seed));
            const auto refuse = [random, oneIn] { return (*random)() % static_cast<unsigned> (oneIn) == 0; };
            const auto arrange = [&refuse] (sim::DfuTarget& target)
            {
                target.faults.refusePacket = [refuse] (const sim::DfuTarget::Packet&) { return refuse(); };
                target.faults.refuseRequest = [refuse] (const std::vector<std::uint8_t>&)
                { return refuse(); };
            };

            const auto result = runTransfer (init, firmware, mtu, 0, arrange);
            errors.addIfNotAlreadyThere (result.error);

            if (!result.finished)
                continue;

            ++finished;
            efficiency += static_cast<double> (imageSize) / static_cast<double> (result.traffic.linkBytes);
            seconds += result.elapsedMs / 1000.0;
        }
    }

    errors.removeEmptyStrings();
    state.counters["finished_of_15"] = finished;
    state.counters["link_efficiency"] = finished > 0 ? efficiency / finished : 0.0;
    state.counters["seconds"] = finished > 0 ? seconds / finished : 0.0;
    state.SetLabel (errors.joinIntoString (" / ").toStdString());
}
} // namespace

BENCHMARK (BM_FirmwareTransfer)->Arg (247)->Arg (23)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_FirmwareTransferRaisedMtu)->Args ({23, 247})->Unit (benchmark::kMillisecond);
BENCHMARK (BM_FirmwareTransferRefusedWrites)
    ->Args ({5, 247})
    ->Args ({10, 247})
    ->Args ({5, 23})
    ->Args ({10, 23})
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);
BENCHMARK (BM_FirmwareImageSize)->Arg (64)->Arg (1024)->Unit (benchmark::kMillisecond);
