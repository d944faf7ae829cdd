#pragma once

// The processor on BlueZ as python-dbusmock plays it on a private bus: its adapter handle and the
// controllers the mock holds.
#include "tests/link/MockBluez.h"

#include "link/BleAdapter.h"
#include "platform/ble/bluez/BluezBackend.h"
#include "processor/ProcessorServices.h"

namespace bluez_processor
{
const juce::Uuid midiService ("03b80e5a-ede8-4b33-a751-6ce34ec4c700");
const juce::Uuid controllerService ("65e9296c-8dfb-11ea-bc55-0242ac130003");
const juce::Uuid packetCharacteristic ("65e92bb0-8dfb-11ea-bc55-0242ac130003");

// The adapter on a BlueZ backend of its own, which goes with it, as in the program.
class BluezAdapterHandle final : public BluetoothAdapterHandle
{
public:
    BluezAdapterHandle (ble::Executor& executor, ble::Clock& clock, juce::StringArray autoconnect)
        : backend (ble::createBluezBackend (executor, {}))
        , handle (createBluetoothAdapterHandle (*backend, executor, clock, std::move (autoconnect)))
    {
    }

    juce::ValueTree getTree() override { return handle->getTree(); }
    BleAdapter* getAdapter() override { return handle->getAdapter(); }
    juce::StringArray getAutoconnectAddresses() const override { return handle->getAutoconnectAddresses(); }

private:
    std::unique_ptr<ble::Backend> backend;
    std::unique_ptr<BluetoothAdapterHandle> handle;
};

// A controller advertising BLE-MIDI; its device path.
inline std::string addController (adapter_test::MockBluez& bluez, ble::Address address)
{
    const auto device = bluez.addDevice (address, "Yuvo");
    bluez.useScriptedMethods (device);
    bluez.changeProperties (
        device, "org.bluez.Device1",
        {{"UUIDs", sdbus::Variant (std::vector<std::string>{midiService.toDashedString().toStdString()})}});
    return device;
}

// The controller's own service with its packet characteristic; the characteristic's path.
inline std::string addPacketCharacteristic (adapter_test::MockBluez& bluez, const std::string& device,
                                            std::uint16_t mtu)
{
    return bluez.addCharacteristic (bluez.addService (device, "service0010", controllerService), "char0011",
                                    packetCharacteristic, {"write", "notify"}, mtu);
}

inline void advertise (adapter_test::MockBluez& bluez, const std::string& device)
{
    bluez.changeProperties (device, "org.bluez.Device1", {{"RSSI", sdbus::Variant (std::int16_t{-50})}});
}
} // namespace bluez_processor
