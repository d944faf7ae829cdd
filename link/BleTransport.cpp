#include "link/BleTransport.h"

#include "core/IdentifiersBluetooth.h"

juce::ValueTree BleTransport::connect (BleDevice::Callbacks callbacks)
{
    device =
        adapter->connect (adapter->state.getChildWithProperty (IDs::address, address), std::move (callbacks));
    return device;
}

void BleTransport::disconnect()
{
    adapter->disconnect (device);
}

void BleTransport::disconnectAfter (const juce::Uuid& characteristic, gsl::span<const std::byte> lastWrite,
                                    bool withResponse)
{
    adapter->disconnectAfter (device, characteristic, lastWrite, withResponse);
}

void BleTransport::write (const juce::Uuid& characteristic, gsl::span<const std::byte> bytes,
                          bool withResponse)
{
    adapter->writeCharacteristic (address, characteristic, bytes, withResponse);
}

int BleTransport::getMaxPdu() const
{
    return BleAdapter::getMaxPdu (device);
}
