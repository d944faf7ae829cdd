#pragma once

#include "link/BleAdapter.h"

// A controller connection's handle on the adapter: the adapter, the device's address text and,
// once connected, the device's node in the adapter tree.
struct BleTransport
{
    BleAdapter* adapter = nullptr;
    juce::String address;
    juce::ValueTree device;

    // Connects the adapter-tree device with this address and keeps its node.
    juce::ValueTree connect (BleDevice::Callbacks callbacks);

    // Releases the device, also one that is still connecting, so that the adapter keeps no
    // callbacks of a connection that is going away.
    void disconnect();
    // Releases the device once the bytes, its last write, are written (or after a short wait).
    void disconnectAfter (const juce::Uuid& characteristic, gsl::span<const std::byte> lastWrite,
                          bool withResponse);

    void write (const juce::Uuid& characteristic, gsl::span<const std::byte> bytes, bool withResponse);

    // The largest write payload, 0 before the session exists.
    int getMaxPdu() const;
};
