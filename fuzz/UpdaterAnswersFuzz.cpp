#include "core/IdentifiersFirmware.h"
#include "core/TreeHelpers.h"
#include "firmware/FirmwareUpdater.h"
#include "link/BleAdapter.h"
#include "platform/ble/Clock.h"
#include "platform/ble/Executor.h"
#include "sim/DfuTarget.h"
#include "sim/SimulatedBluetooth.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
std::vector<std::uint8_t> image (std::size_t size)
{
    std::vector<std::uint8_t> bytes (size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t> (i * 7 + 3);
    return bytes;
}
} // namespace

// The bootloader's answers as the whole updater meets them: a controller waiting in its bootloader
// that takes every write and answers nothing of its own, and every notification of its control point
// comes from the input (a length byte and that many bytes each, with 10 ms between them). Whatever
// they say, the updater neither crashes nor hangs.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static const auto init = image (30);
    static const auto firmware = image (700);

    ble::ManualClock clock;
    ble::ManualExecutor executor{clock};
    sim::SimulatedBluetooth radio{executor};

    sim::DfuTarget::Options options;
    options.startInBootloader = true;
    options.expectedFirmware = firmware;
    sim::DfuTarget target (radio, options);
    target.faults.silent = true;

    BleAdapter adapter (nullptr, radio, executor, clock);
    executor.runPending();
    adapter.scan (true, {sim::DfuTarget::dfuService});

    auto updater = std::make_unique<FirmwareUpdater> (
        adapter, BleAdapter::addressToText (target.bootloader().getAddress()),
        juce::MemoryBlock (init.data(), init.size()), juce::MemoryBlock (firmware.data(), firmware.size()));
    postCommandChild (updater->getState(), IDs::START_UPDATE);
    for (int step = 0; step < 100; ++step)
    {
        executor.runPending();
        clock.advance (10);
    }

    std::size_t position = 0;
    while (position < size)
    {
        const auto length = std::min<std::size_t> (data[position], size - position - 1);
        target.bootloader().notify (sim::DfuTarget::controlPoint,
                                    gsl::span<const std::uint8_t> (data + position + 1, length));
        position += 1 + length;
        executor.runPending();
        clock.advance (10);
    }

    updater.reset();
    executor.runPending();
    return 0;
}
