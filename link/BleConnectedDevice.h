#pragma once

#include "link/BleDevice.h"
#include "link/BleNotificationTarget.h"
#include "link/BleWriteQueue.h"

#include <juce_data_structures/juce_data_structures.h>

#include <map>

// What the adapter keeps of a device from the moment the platform produced it for a connect until
// it is gone: its platform objects, the owner's callbacks, what discovery found and its writes.
struct BleConnectedDevice
{
    // Tells this connection from earlier and later ones of the same address.
    std::uint64_t id = 0;
    std::shared_ptr<ble::Device> device;
    std::shared_ptr<ble::GattSession> session;
    // Shared so that a callback may disconnect its own device while it runs.
    std::shared_ptr<const BleDevice::Callbacks> callbacks;
    // The same callbacks as the notifications' threads reach them; cut off when the device is let go.
    std::shared_ptr<BleNotificationTarget> notifications;
    juce::ValueTree node;
    std::vector<std::shared_ptr<ble::GattService>> services;
    std::vector<std::shared_ptr<ble::GattCharacteristic>> characteristics;
    BleWriteQueue writes;
    // Released once its writes are done: it takes no new ones and calls its owner no more.
    bool closing = false;
    // Declared last: revoked first when the record goes.
    ble::Subscription connectionStatusSubscription;
    ble::Subscription maxPduSubscription;
    std::map<juce::String, ble::Subscription> valueChangedSubscriptions;

    std::shared_ptr<ble::GattCharacteristic> findCharacteristic (const juce::Uuid& uuid) const
    {
        for (const auto& characteristic : characteristics)
            if (characteristic->getUuid() == uuid)
                return characteristic;

        return {};
    }

    std::shared_ptr<ble::GattService> findService (const juce::Uuid& uuid) const
    {
        for (const auto& service : services)
            if (service->getUuid() == uuid)
                return service;

        return {};
    }
};
