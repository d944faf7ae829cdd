#pragma once

#include "link/BankConnection.h"
#include "link/BleTransport.h"
#include "link/BluetoothBridge.h"
#include "link/BluetoothMidiBridge.h"
#include "link/ControllerMidiPorts.h"
#include "link/DeviceConnection.h"
#include "link/GesturePayload.h"
#include "link/PacketHeader.h"
#include "link/PresetBankLoader.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

// The application's handle on one controller: it connects at once, runs the controller through its
// set-up, turns notifications into packets, hands gesture payloads to the owner, turns edits of the
// controller's model into pushes and standalone-bank requests and gives the controller its virtual
// MIDI ports.
// Adapter callbacks, tree listeners and posted tasks all run on the adapter's executor, but for
// notifications, which arrive on the thread that delivers them: they reach the receiving halves of the
// bridges, the gesture handler and the MIDI output there, and everything else is posted.
template <typename Transport>
class PotentialYuvo final : private juce::Timer, private juce::ValueTree::Listener, private BankConnection
{
public:
    using Machine = fsm::machine<fsm::device_connection<Transport>>;

    struct Handlers
    {
        // Every gesture payload, synchronously on the thread that delivered it.
        std::function<void (const Yuvo::GesturePayload&)> onPayload;
    };

    static constexpr int timerIntervalMs = 250;
    // Ticks without an answer to a preset push after which it counts as lost.
    static constexpr int slotAnswerTicks = 8;

    // Without ports the controller gets no virtual MIDI ports.
    PotentialYuvo (std::unique_ptr<Transport> transportToUse, juce::ValueTree rootToUse,
                   Handlers handlersToUse, virtual_midi::VirtualMidiPorts* midiPorts = nullptr);
    ~PotentialYuvo() override;

    // One complete packet from either bridge.
    void handleIncomingPacket (gsl::span<const std::byte> packet);

    // Pushes the preset's slots (101) for this controller, which sits in the given slot. False when
    // the packet was not queued; then nothing changes.
    bool sendPreset (std::uint8_t presetNumber, const juce::ValueTree& preset, int slotIndex);

    // The owner's connect time-out: true when the owner should remove the connection, which is
    // whenever the set-up has not finished (a machine reading the device information is told first).
    bool handleConnectTimeout();

    // Pushes dirty settings and Yuvofront records and keeps the bank loader working; runs every 250 ms.
    void timerCallback() override;

    template <typename State>
    bool isIn() const
    {
        return machine.template in_state<State>();
    }
    bool isReady() const { return machine.template in_state<fsm::terminate>(); }

    const juce::ValueTree& getModel() const { return model; }
    const Transport& getTransport() const { return *transport; }
    BluetoothBridge<Transport>* getBridge() const { return bridge.get(); }
    BluetoothMidiBridge<Transport>* getMidiBridge() const { return midiBridge.get(); }
    const ControllerMidiPorts* getMidiPorts() const { return ports.get(); }
    const PresetBankLoader* getBankLoader() const { return bankLoader.get(); }

private:
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;
    void valueTreeChildOrderChanged (juce::ValueTree& parent, int oldIndex, int newIndex) override;

    // The loader reaches the controller through whatever bridge the connection has when it sends.
    bool sendBankPacket (std::vector<std::uint8_t> packet) override;

    void deviceChanged (const juce::ValueTree& tree, const juce::Identifier& property);
    void modelChanged (const juce::ValueTree& tree, const juce::Identifier& property);
    bool isModelOrBelow (const juce::ValueTree& tree) const;
    void updateBridges();
    void applyMidiWriteFlags();
    void sendFromPort (const juce::MidiMessage& message);
    void postResponse (const Yuvo::Packet& packet);
    void handleResponse (const fsm::events::response& response);
    void postModelTask (std::function<void (juce::ValueTree&)> task);
    void postRootCommand (const juce::Identifier& type);
    void pushSettings();
    void pushYuvofront();
    void watchPresetPush();

    Handlers handlers;
    BleDevice::Callbacks callbacks;
    std::unique_ptr<Transport> transport;
    std::unique_ptr<BluetoothBridge<Transport>> bridge;
    std::unique_ptr<BluetoothMidiBridge<Transport>> midiBridge;
    // The bridges as the notifications' thread finds them: set once they are made, never changed.
    std::atomic<BluetoothBridge<Transport>*> receivingBridge{nullptr};
    std::atomic<BluetoothMidiBridge<Transport>*> receivingMidiBridge{nullptr};
    juce::ValueTree root;
    juce::ValueTree model;
    typename fsm::device_connection<Transport>::trees trees{root, model};
    std::unique_ptr<ControllerMidiPorts> ports;
    Machine machine;
    std::unique_ptr<PresetBankLoader> bankLoader;
    std::atomic<bool> settingsDirty{false};
    std::atomic<bool> yuvofrontDirty{false};
    int ticksWithoutSlotAnswer = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PotentialYuvo)
    JUCE_DECLARE_NON_COPYABLE (PotentialYuvo)
};
