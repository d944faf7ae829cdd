#pragma once

#include "platform/ble/BleBackend.h"
#include "platform/ble/Executor.h"

namespace ble
{
struct BluezOptions
{
    // How long any one D-Bus call may go unanswered before it counts as failed.
    int callTimeoutMs = 30000;
    // Where D-Bus errors are reported; the framework's logger when empty.
    std::function<void (const juce::String&)> log;
};

// The Linux backend: BlueZ over the system D-Bus. Null when the system bus cannot be reached; a bus
// without BlueZ gives a backend that finds no adapter.
std::unique_ptr<Backend> createBluezBackend (Executor& executor, BluezOptions options = {});
} // namespace ble
