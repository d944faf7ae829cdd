#pragma once

#include "link/BleDevice.h"

#include <memory>
#include <mutex>

// Where one device's notified values go: its owner's data callback, on the thread that delivers them,
// which is not the executor's. Cut off, it calls nobody, and once cutOff has returned no call is under
// way, so the owner may go.
class BleNotificationTarget
{
public:
    explicit BleNotificationTarget (std::shared_ptr<const BleDevice::Callbacks> callbacksToCall);

    void deliver (const juce::Uuid& characteristic, gsl::span<const std::byte> bytes);
    // Also from inside a call it delivers, which then finishes as it is.
    void cutOff();

private:
    std::recursive_mutex lock;
    std::shared_ptr<const BleDevice::Callbacks> callbacks;
};
