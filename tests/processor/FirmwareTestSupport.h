#pragma once

#include "firmware/dialog/FirmwareUpdateView.h"
#include "platform/ble/Clock.h"
#include "platform/ble/Executor.h"
#include "sim/DfuTarget.h"
#include "sim/SimulatedBluetooth.h"

#include <BinaryData.h>

#include <functional>
#include <memory>
#include <vector>

namespace firmware_test
{
// The built-in main image, which the simulated bootloader expects.
inline std::vector<std::uint8_t> placeholderImage()
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*> (BinaryData::yuvo_bin);
    return {bytes, bytes + BinaryData::yuvo_binSize};
}

// A controller waiting in its bootloader as "DfuTarg". Its receipts take a while, which spreads a
// transfer over many steps of the clock.
inline std::unique_ptr<sim::DfuTarget> makeWaitingBootloader (sim::SimulatedBluetooth& radio)
{
    sim::DfuTarget::Options options;
    options.startInBootloader = true;
    options.expectedFirmware = placeholderImage();
    auto target = std::make_unique<sim::DfuTarget> (radio, options);
    target->faults.receiptsToDelay = 100000;
    target->faults.receiptDelayMs = 10;
    return target;
}

// Steps simulated time in 10 ms until the condition holds. The dialog is real, so the message loop
// runs beside the executor.
inline bool runSimulationUntil (ble::ManualExecutor& executor, ble::ManualClock& clock,
                                const std::function<bool()>& condition, int boundMs = 600000)
{
    for (auto elapsed = 0; elapsed < boundMs; elapsed += 10)
    {
        executor.runPending();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (0);
        if (condition())
            return true;
        clock.advance (10);
    }
    return false;
}

inline FirmwareUpdateView* findUpdateView (juce::DialogWindow* dialog)
{
    return dialog != nullptr ? dynamic_cast<FirmwareUpdateView*> (dialog->getContentComponent()) : nullptr;
}
} // namespace firmware_test
