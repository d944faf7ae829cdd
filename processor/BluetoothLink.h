#pragma once

#include "processor/ProcessorServices.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

class BleAdapter;

// The link to the Bluetooth adapter the services make: its handle and the tree it reports in.
// Message thread.
class BluetoothLink
{
public:
    // No adapter when the services make none (a program without Bluetooth).
    explicit BluetoothLink (const ProcessorServices& services);

    bool hasAdapterHandle() const noexcept { return handle != nullptr; }
    BluetoothAdapterHandle* getHandle() const noexcept { return handle.get(); }
    // The adapter controller connections talk through; none without one.
    BleAdapter* getAdapter() const;
    // Devices that count as set to autoconnect when first seen.
    juce::StringArray getAutoconnectAddresses() const;
    // The handle the processor listens through: tree listeners belong to a handle, not to the tree.
    juce::ValueTree& getTree() noexcept { return tree; }
    // Closes the link; the listeners of the tree must be gone.
    void reset();

private:
    std::unique_ptr<BluetoothAdapterHandle> handle;
    juce::ValueTree tree;

    JUCE_DECLARE_NON_COPYABLE (BluetoothLink)
};
