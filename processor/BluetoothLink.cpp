#include "processor/BluetoothLink.h"

BluetoothLink::BluetoothLink (const ProcessorServices& services)
    : handle (services.createBluetoothAdapter != nullptr ? services.createBluetoothAdapter() : nullptr)
{
    if (handle != nullptr)
        tree = handle->getTree();
}

BleAdapter* BluetoothLink::getAdapter() const
{
    return handle != nullptr ? handle->getAdapter() : nullptr;
}

juce::StringArray BluetoothLink::getAutoconnectAddresses() const
{
    return handle != nullptr ? handle->getAutoconnectAddresses() : juce::StringArray();
}

void BluetoothLink::reset()
{
    tree = {};
    handle.reset();
}
