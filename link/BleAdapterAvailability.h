#pragma once

#include "platform/ble/BleBackend.h"

#include <juce_data_structures/juce_data_structures.h>

// Finds the Bluetooth adapter and its radio, and keeps the adapter tree's status in step with the
// radio: 0 no usable LE adapter, 1 radio off, 2 radio on.
class BleAdapterAvailability
{
public:
    BleAdapterAvailability (juce::ValueTree adapterTree, ble::Backend& backend);
    ~BleAdapterAvailability();

    // Starts the chain: adapter query, default adapter, radio; the status is set when it ends.
    void start();

private:
    void adaptersFound (ble::AsyncStatus status, int count);
    void defaultAdapterReceived (ble::AsyncStatus status, const std::shared_ptr<ble::Adapter>& adapter);
    void radioReceived (ble::AsyncStatus status, std::shared_ptr<ble::Radio> newRadio);
    void setStatusFromRadio();
    void setStatus (int status);

    juce::ValueTree tree;
    ble::Backend& backend;
    std::shared_ptr<ble::Radio> radio;
    // After what it observes: revoked first.
    ble::Subscription radioSubscription;

    JUCE_DECLARE_WEAK_REFERENCEABLE (BleAdapterAvailability)
};
