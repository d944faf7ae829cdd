#pragma once

#include <juce_core/juce_core.h>

#include <gsl/span>

#include <cstddef>
#include <functional>

namespace BleDevice
{
// What a connected device tells its owner: every notified or indicated value, the outcome of every
// write with response (false when it failed or timed out and was dropped), and every write without
// response that failed.
struct Callbacks
{
    std::function<void (const juce::Uuid& characteristic, gsl::span<const std::byte> bytes)> onData;
    std::function<void (const juce::Uuid& characteristic, bool success)> onWriteDone;
};
} // namespace BleDevice
