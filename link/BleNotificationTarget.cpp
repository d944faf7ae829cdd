#include "link/BleNotificationTarget.h"

BleNotificationTarget::BleNotificationTarget (std::shared_ptr<const BleDevice::Callbacks> callbacksToCall)
    : callbacks (std::move (callbacksToCall))
{
}

void BleNotificationTarget::deliver (const juce::Uuid& characteristic, gsl::span<const std::byte> bytes)
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    // A copy: a call that cuts its own device off keeps what it runs.
    if (const auto calling = callbacks; calling != nullptr && calling->onData)
        calling->onData (characteristic, bytes);
}

void BleNotificationTarget::cutOff()
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    callbacks = nullptr;
}
