#pragma once

#include "link/PotentialYuvo.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <functional>
#include <unordered_map>

class BluetoothLink;
class GesturePayloads;
class ProcessorModel;
class UsageLog;
struct ProcessorServices;

// Which Bluetooth devices become controller connections: the list of devices seen with their
// availability, the automatic connection of those set to autoconnect with its time-out, the two
// controller slots, the removal of connections, and what the program sends to the connected
// controllers (the current preset, recenter, identify). Every entry point runs on the message thread,
// where the adapter delivers its callbacks; the connections' gesture payloads go to the gesture path
// on the thread that delivers their notifications.
class ControllerConnections
{
public:
    using Connection = PotentialYuvo<BleTransport>;

    static constexpr int connectTimeoutMs = 3000;
    // A device not heard from for longer counts as gone unless it is connected.
    static constexpr std::uint32_t availabilityMs = 2000;

    // Posted and delayed work runs on the services' executor, ages are told by their clock, and each
    // connection gets its virtual MIDI ports from them.
    ControllerConnections (ProcessorModel& model, BluetoothLink& link, GesturePayloads& gestures,
                           UsageLog& usage, const ProcessorServices& services);

    // The adapter the connections use; null when the program runs without one.
    BleAdapter* getAdapter() const;

    // Scans for controllers: the BLE-MIDI service, then the DFU service.
    void startScan();

    // Closes the connection with that address (when there is one), frees its slot or drops it from
    // the found controllers, and marks its list entry as no longer connected.
    void removeDevice (const juce::String& address);
    // Closes every connection; the shut-down and the radio going off.
    void removeAll();

    // Copies an adapter device node into BLUETOOTH_DEVICES, or updates the copy there.
    void updateBluetoothDevice (const juce::ValueTree& adapterDevice);

    // Sends the current preset to every connected controller in a slot; false when any refused.
    bool pushCurrentPresetToDevices();

    // Marks the list's devices available or not and drops unavailable ones not set to autoconnect.
    void updateAvailability();

    // Header-only requests to the controller with that address; nothing without a connection.
    void recenter (const juce::String& address);
    void identify (const juce::String& address);

    // The first selected EMPTY_SLOT, else the first EMPTY_SLOT, else an invalid tree.
    static juce::ValueTree findFreeSlot (const juce::ValueTree& devices);

    const Connection* findConnection (const juce::String& address) const;
    std::size_t getNumConnections() const { return devices.size(); }

    // True while a firmware update runs: no connection is made then.
    std::function<bool()> isFirmwareUpdateRunning = [] { return false; };
    // True for a device name the firmware recovery offer takes instead of a connection.
    std::function<bool (const juce::String& name)> isRecoveryOffer = [] (const juce::String&)
    { return false; };

    // The processor's tree callbacks for the adapter tree, the device list and the controllers.
    void propertyChanged (const juce::ValueTree& tree, const juce::Identifier& property);
    void childAdded (const juce::ValueTree& parent, const juce::ValueTree& child);
    void childRemoved (const juce::ValueTree& parent, const juce::ValueTree& child);

private:
    void adapterStatusChanged (int status);
    void deviceChanged (const juce::ValueTree& device, const juce::Identifier& property);
    void connectAutomatically (const juce::String& address);
    void connectTimedOut (const juce::String& address);
    void placeInSlot (const juce::ValueTree& controller);
    void deviceNodeRemoved (const juce::String& address, const juce::ValueTree& parent);
    void sendRequest (const juce::String& address, std::uint8_t id);
    juce::ValueTree getDeviceList();
    template <typename Task>
    void post (Task task);

    ProcessorModel& model;
    BluetoothLink& link;
    GesturePayloads& gestures;
    UsageLog& usage;
    const ProcessorServices& services;
    std::unordered_map<juce::String, Connection> devices;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ControllerConnections)
    JUCE_DECLARE_NON_COPYABLE (ControllerConnections)
};
