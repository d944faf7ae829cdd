#pragma once

#include "platform/ble/BleTypes.h"

#include <sdbus-c++/sdbus-c++.h>

#include <juce_core/juce_core.h>

#include <memory>
#include <string>
#include <vector>

namespace adapter_test
{
// A private D-Bus daemon with python-dbusmock standing in for BlueZ, our GATT template loaded. The
// process's system bus address points at it while it lives; both processes end with it.
class MockBluez
{
public:
    MockBluez();
    ~MockBluez();

    // The org.bluez.Mock interface of the template.
    std::string addAdapter (const std::string& name);
    void removeAdapter (const std::string& name);
    std::string addDevice (ble::Address address, const std::string& name);
    void pairDevice (ble::Address address);
    // Lets the test script the replies of the object's calls.
    void useScriptedMethods (const std::string& path);
    // Queues the next reply of the method: "" answers, "hang" never answers, else an error name.
    void scriptReply (const std::string& path, const std::string& method, const std::string& outcome);
    std::string addService (const std::string& devicePath, const std::string& name, const juce::Uuid& uuid);
    std::string addCharacteristic (const std::string& servicePath, const std::string& name,
                                   const juce::Uuid& uuid, const std::vector<std::string>& flags,
                                   std::uint16_t mtu);
    void notify (const std::string& path, const std::vector<std::uint8_t>& value, std::uint32_t count = 1);
    // (type, bytes) of every write the characteristic took, in order.
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> getWrites (const std::string& path);
    void changeProperties (const std::string& path, const std::string& interface,
                           const std::map<std::string, sdbus::Variant>& changes);
    void removeWithChildren (const std::string& path);
    // The device's Connected property as the mock holds it now.
    bool isConnected (const std::string& devicePath);

    static std::string addressText (ble::Address address);
    static std::string devicePath (ble::Address address, const std::string& adapter = "hci0");

private:
    sdbus::IProxy& mock();
    void waitForBluez();

    pid_t daemon = -1;
    pid_t python = -1;
    std::unique_ptr<sdbus::IConnection> connection;
    std::unique_ptr<sdbus::IProxy> proxy;
};
} // namespace adapter_test
