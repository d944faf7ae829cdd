#include "core/IdentifiersFirmware.h"
#include "core/TreeHelpers.h"
#include "firmware/FirmwareUpdater.h"
#include "fuzz/FuzzInput.h"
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

// The bootloader's answers as the whole updater meets them: a controller waiting in its bootloader
// that takes every write and answers nothing of its own, and every notification of its control point
// comes from the input (a length byte and that many bytes each, with 10 ms between them). Whatever
// they say, the updater neither crashes nor hangs.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static const auto init = fuzz::firmwareImage (30);
    static const auto firmware = fuzz::firmwareImage (700);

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

    fuzz::forEachLengthPrefixed (data, size,
                                 [&] (gsl::span<const std::uint8_t> notification)
                                 {
                                     target.bootloader().notify (sim::DfuTarget::controlPoint, notification);
                                     executor.runPending();
                                     clock.advance (10);
                                 });

    updater.reset();
    executor.runPending();
    return 0;
}
