#include "link/PotentialYuvo.h"

#include "core/IdentifiersBluetooth.h"
#include "core/IdentifiersModel.h"
#include "core/ModelViews.h"
#include "core/PresetCodec.h"
#include "link/BankEdits.h"
#include "link/DeviceRecords.h"

#include <vector>

template <typename Transport>
PotentialYuvo<Transport>::PotentialYuvo (std::unique_ptr<Transport> transportToUse, juce::ValueTree rootToUse,
                                         Handlers handlersToUse, virtual_midi::VirtualMidiPorts* midiPorts)
    : handlers (std::move (handlersToUse))
    , callbacks{[this] (const juce::Uuid& characteristic, gsl::span<const std::byte> bytes)
                {
                    if (characteristic == Yuvo::Uuids::packetCharacteristic)
                    {
                        if (auto* receiving = receivingBridge.load (std::memory_order_acquire))
                            receiving->link.onDataReceived (bytes);
                    }
                    else if (characteristic == Yuvo::Uuids::midiCharacteristic)
                    {
                        if (auto* receiving = receivingMidiBridge.load (std::memory_order_acquire))
                            receiving->onDataReceived (bytes);
                    }
                },
                [this] (const juce::Uuid& characteristic, bool success)
                {
                    if (characteristic == Yuvo::Uuids::packetCharacteristic && bridge != nullptr)
                        bridge->link.onWriteDone (success);
                    else if (characteristic == Yuvo::Uuids::midiCharacteristic && midiBridge != nullptr)
                        midiBridge->onWriteDone (success);
                }}
    , transport (std::move (transportToUse))
    , root (std::move (rootToUse))
    , model (IDs::YUVO)
    , machine (*transport, bridge, midiBridge, trees)
{
    // Made now: the notifications' thread takes weak references too.
    juce::WeakReference<PotentialYuvo>{this};

    model.appendChild (juce::ValueTree (IDs::BUTTON).setProperty (IDs::id, 0, nullptr), nullptr);
    model.appendChild (juce::ValueTree (IDs::BUTTON).setProperty (IDs::id, 1, nullptr), nullptr);
    model.appendChild (juce::ValueTree (IDs::BUTTON).setProperty (IDs::id, 2, nullptr), nullptr);
    model.appendChild (
        juce::ValueTree (IDs::PRESET_BANK).setProperty (IDs::name, "Standalone preset bank", nullptr),
        nullptr);

    if (midiPorts != nullptr)
        ports = std::make_unique<ControllerMidiPorts> (*midiPorts, [this] (const juce::MidiMessage& message)
                                                       { sendFromPort (message); });

    // Registered before connecting, so that nothing the adapter reports is missed; the listener
    // moves with the handle when connect assigns the device's node to it.
    model.addListener (this);
    transport->device.addListener (this);

    const auto device = transport->connect (callbacks);
    logMessage ("Opening Bluetooth device: {}", device[IDs::name].toString());
    model.setProperty (IDs::address, device[IDs::address], nullptr);
    model.setProperty (IDs::name, device[IDs::name], nullptr);

    // A device connected before we asked may already have its session.
    updateBridges();
    startTimer (timerIntervalMs);
}

template <typename Transport>
PotentialYuvo<Transport>::~PotentialYuvo()
{
    stopTimer();
    logMessage ("Closing Bluetooth device: {}\n", model[IDs::name].toString());
    model.removeListener (this);
    transport->device.removeListener (this);

    // The closing command is the device's last write, and the link stays until it is written: what
    // the bridge still holds goes with it. Either way the adapter keeps no callbacks into this object,
    // also for a device still connecting, and no notification is still on its way into it: the
    // bridges and the ports go only after.
    std::array<std::uint8_t, BluetoothBridge<Transport>::ringSize> frame;
    const auto length =
        bridge != nullptr
            ? PacketFraming::writeFrame (Yuvo::Packets::command5 (Yuvo::MessageId::closing), frame)
            : std::nullopt;

    if (length.has_value())
        transport->disconnectAfter (bridge->characteristic,
                                    gsl::as_bytes (gsl::span<const std::uint8_t> (frame.data(), *length)),
                                    true);
    else
        transport->disconnect();

    ports.reset();
    masterReference.clear();
}

//==============================================================================
// A program sending to the virtual input hears nothing back through the port: a message the link
// refuses is told in the log, with the port it came in on.
template <typename Transport>
void PotentialYuvo<Transport>::sendFromPort (const juce::MidiMessage& message)
{
    if (midiBridge == nullptr)
    {
        logMessage ("BLE-MIDI: a message from the MIDI input \"{}\" was dropped: {} is not set up yet",
                    ports->getInputName(), model[IDs::name].toString());
        return;
    }

    if (midiBridge->sendMidi (message))
        return;

    logMessage ("BLE-MIDI: {} refused a {} of {} bytes from the MIDI input \"{}\"",
                model[IDs::name].toString(), message.isSysEx() ? "SysEx" : "message",
                message.getRawDataSize(), ports->getInputName());
}

//==============================================================================
template <typename Transport>
void PotentialYuvo<Transport>::handleIncomingPacket (gsl::span<const std::byte> bytes)
{
    const auto packet = Yuvo::parsePacket (bytes);

    if (!packet.has_value())
        return;

    const auto id = packet->header.id;

    if (id != Yuvo::MessageId::gesture && id != Yuvo::MessageId::battery)
        postResponse (*packet);

    switch (id)
    {
        case Yuvo::MessageId::battery:
        {
            Yuvo::ByteReader in (packet->payload);

            if (const auto battery = Yuvo::readBatteryRecord (in))
                postModelTask ([level = battery->level] (juce::ValueTree& m)
                               { m.setProperty (IDs::battery_level, static_cast<double> (level), nullptr); });
            break;
        }
        case Yuvo::MessageId::presetSlots:
            postModelTask ([] (juce::ValueTree& m)
                           { m.setProperty (IDs::is_sending_slots, false, nullptr); });
            break;
        case Yuvo::MessageId::gyroBias:
        {
            Yuvo::ByteReader in (packet->payload);

            if (const auto gyro = Yuvo::readGyroBias (in))
            {
                const auto& b = gyro->bias;
                logMessage ("Gyro bias: {} {} {}, {} {} {}", b[0], b[1], b[2], b[3], b[4], b[5]);
            }
            break;
        }
        case Yuvo::MessageId::gesture:
            if (const auto payload = Yuvo::readGesturePayload (packet->payload);
                payload && handlers.onPayload)
                handlers.onPayload (*payload);
            break;
        case Yuvo::MessageId::toggleActive:
            postModelTask ([] (juce::ValueTree& m)
                           { m.setProperty (IDs::active, !model::Controller (m).active(), nullptr); });
            break;
        case Yuvo::MessageId::nextPreset:
            postRootCommand (IDs::INCREMENT_PRESET);
            break;
        case Yuvo::MessageId::previousPreset:
            postRootCommand (IDs::DECREMENT_PRESET);
            break;
        default:
            break;
    }
}

template <typename Transport>
void PotentialYuvo<Transport>::postResponse (const Yuvo::Packet& packet)
{
    const auto& h = packet.header;
    const std::array<std::uint8_t, 4> header{h.kind, h.id, static_cast<std::uint8_t> (h.length),
                                             static_cast<std::uint8_t> (h.length >> 8)};

    transport->adapter->executor().post (
        [self = juce::WeakReference<PotentialYuvo> (this), header,
         payload = std::vector<std::uint8_t> (packet.payload.begin(), packet.payload.end())]
        {
            if (auto* connection = self.get())
                connection->handleResponse ({header, payload});
        });
}

// Every answer of the controller that someone waits for reaches the machines here, in order of arrival.
template <typename Transport>
void PotentialYuvo<Transport>::handleResponse (const fsm::events::response& response)
{
    machine.process_event (response);

    if (bankLoader != nullptr)
        bankLoader->handleResponse (response);
}

// The model handle is kept, not the connection: the task still applies when the connection went
// meanwhile, to a model the application may hold.
template <typename Transport>
void PotentialYuvo<Transport>::postModelTask (std::function<void (juce::ValueTree&)> task)
{
    transport->adapter->executor().post ([m = model, task = std::move (task)]() mutable { task (m); });
}

// The state tree is the message thread's, and a packet may arrive on the notifications' thread.
template <typename Transport>
void PotentialYuvo<Transport>::postRootCommand (const juce::Identifier& type)
{
    transport->adapter->executor().post ([r = root, type] { postCommandChild (r, type); });
}

template <typename Transport>
bool PotentialYuvo<Transport>::sendPreset (std::uint8_t presetNumber, const juce::ValueTree& preset,
                                           int slotIndex)
{
    if (bridge == nullptr ||
        !bridge->sendPresetSlots (convertPresetToPresetSlots (presetNumber, preset, model, slotIndex),
                                  Yuvo::MessageId::presetSlots))
        return false;

    ticksWithoutSlotAnswer = 0;
    model.setProperty (IDs::is_sending_slots, true, nullptr);
    return true;
}

template <typename Transport>
bool PotentialYuvo<Transport>::handleConnectTimeout()
{
    // The machine gives up on the device information; the connection then goes like any other
    // unfinished one, so that the controller can connect again.
    if (machine.template in_state<typename fsm::device_connection<Transport>::reading_device_info>())
        machine.process_event (fsm::events::connect_timeout{});
    else if (isReady())
        return false;

    logMessage ("Timed out connecting to device: {} ({})", model[IDs::name].toString(), transport->address);
    return true;
}

//==============================================================================
template <typename Transport>
void PotentialYuvo<Transport>::timerCallback()
{
    pushSettings();
    pushYuvofront();
    watchPresetPush();

    if (bankLoader != nullptr)
        bankLoader->tick();
}

// Flags are cleared before the record is built, so an edit made meanwhile is pushed on the next tick.
template <typename Transport>
void PotentialYuvo<Transport>::pushSettings()
{
    // Before the controller's own settings arrive there is nothing to write back.
    if (!model.hasProperty (IDs::name) || !model.hasProperty (IDs::orientation))
        return;

    if (!settingsDirty.exchange (false))
        return;

    if (bridge == nullptr ||
        !bridge->sendSettings (convertDeviceToSettings (model), Yuvo::MessageId::writeSettings))
        settingsDirty = true;
}

template <typename Transport>
void PotentialYuvo<Transport>::pushYuvofront()
{
    const auto yuvofront = model.getChildWithName (IDs::YUVOFRONT);

    if (!yuvofront.isValid() || !yuvofrontDirty.exchange (false))
        return;

    if (bridge == nullptr ||
        !bridge->sendYuvofrontPreset (convertYuvofrontToPreset (yuvofront), Yuvo::MessageId::writeYuvofront))
        yuvofrontDirty = true;
}

// A controller that never answers a preset push would leave the push marked as running for good.
template <typename Transport>
void PotentialYuvo<Transport>::watchPresetPush()
{
    if (!model::Controller (model).isSendingSlots())
    {
        ticksWithoutSlotAnswer = 0;
        return;
    }

    if (++ticksWithoutSlotAnswer < slotAnswerTicks)
        return;

    logMessage ("No answer to the preset slots from {} within {} ms; no longer waiting",
                model[IDs::name].toString(), slotAnswerTicks * timerIntervalMs);
    ticksWithoutSlotAnswer = 0;
    model.setProperty (IDs::is_sending_slots, false, nullptr);
}

//==============================================================================
template <typename Transport>
void PotentialYuvo<Transport>::valueTreePropertyChanged (juce::ValueTree& tree,
                                                         const juce::Identifier& property)
{
    machine.process_event (fsm::events::property_changed{tree, property});

    if (tree == transport->device || tree.isAChildOf (transport->device))
        deviceChanged (tree, property);
    else if (isModelOrBelow (tree))
        modelChanged (tree, property);

    if (bankLoader != nullptr)
        BankEdits::propertyChanged (*bankLoader, model, tree, property);
}

template <typename Transport>
void PotentialYuvo<Transport>::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    machine.process_event (fsm::events::child_added{parent, child});

    // The adapter writes a characteristic's flags before it adds the node.
    if (child.hasType (IDs::CHARACTERISTIC) && child.isAChildOf (transport->device))
        applyMidiWriteFlags();
    else if (child.hasType (IDs::LOAD_STANDALONE_BANK))
        bankLoader = std::make_unique<PresetBankLoader> (static_cast<BankConnection&> (*this),
                                                         model.getChildWithName (IDs::PRESET_BANK));
    else if (bankLoader != nullptr)
        BankEdits::childAdded (*bankLoader, model, parent, child);
}

template <typename Transport>
void PotentialYuvo<Transport>::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child,
                                                      int index)
{
    if (child.hasType (IDs::MAPPING) && parent.hasType (IDs::YUVOFRONT) && isModelOrBelow (parent))
        yuvofrontDirty = true;
    else if (bankLoader != nullptr)
        BankEdits::childRemoved (*bankLoader, model, parent, child, index);
}

template <typename Transport>
void PotentialYuvo<Transport>::valueTreeChildOrderChanged (juce::ValueTree& parent, int oldIndex,
                                                           int newIndex)
{
    if (bankLoader != nullptr)
        BankEdits::childOrderChanged (*bankLoader, model, parent, oldIndex, newIndex);
}

template <typename Transport>
bool PotentialYuvo<Transport>::sendBankPacket (std::vector<std::uint8_t> packet)
{
    return bridge != nullptr && bridge->sendPacket (std::move (packet));
}

template <typename Transport>
bool PotentialYuvo<Transport>::isModelOrBelow (const juce::ValueTree& tree) const
{
    return tree == model || tree.isAChildOf (model);
}

template <typename Transport>
void PotentialYuvo<Transport>::deviceChanged (const juce::ValueTree& tree, const juce::Identifier& property)
{
    if (property == IDs::max_pdu_size)
        updateBridges();
    else if ((property == IDs::can_write_with_response || property == IDs::can_write_without_response) &&
             juce::Uuid (tree[IDs::uuid].toString()) == Yuvo::Uuids::midiCharacteristic)
        applyMidiWriteFlags();
}

// The bridges are made once, on the first usable size, and follow later sizes: rebuilding them would
// drop the packets queued inside.
template <typename Transport>
void PotentialYuvo<Transport>::updateBridges()
{
    const auto maxPdu = transport->getMaxPdu();

    if (maxPdu <= 0)
        return;

    const auto size = static_cast<std::size_t> (maxPdu);

    if (bridge != nullptr)
    {
        bridge->link.setMaxPdu (size);
        midiBridge->setMaxPdu (size);
        return;
    }

    const auto onPacket = [this] (gsl::span<const std::byte> packet) { handleIncomingPacket (packet); };
    bridge = std::make_unique<BluetoothBridge<Transport>> (*transport, onPacket, size);
    midiBridge = std::make_unique<BluetoothMidiBridge<Transport>> (
        *transport, onPacket,
        [this] (const juce::MidiMessage& message)
        {
            if (ports != nullptr)
                ports->send (message);
        },
        size);
    applyMidiWriteFlags();
    receivingBridge.store (bridge.get(), std::memory_order_release);
    receivingMidiBridge.store (midiBridge.get(), std::memory_order_release);
}

// BLE-MIDI is written with response unless the characteristic offers only writes without.
template <typename Transport>
void PotentialYuvo<Transport>::applyMidiWriteFlags()
{
    const auto characteristic = fsm::device_connection<Transport>::findCharacteristic (
        transport->device, Yuvo::Uuids::midiCharacteristic);

    if (midiBridge == nullptr || !characteristic.isValid())
        return;

    midiBridge->setWriteWithResponse (static_cast<bool> (characteristic[IDs::can_write_with_response]) ||
                                      !static_cast<bool> (characteristic[IDs::can_write_without_response]));
}

template <typename Transport>
void PotentialYuvo<Transport>::modelChanged (const juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree.hasType (IDs::YUVOFRONT) || tree.getParent().hasType (IDs::YUVOFRONT))
    {
        // Display values follow every gesture; the controller does not keep them.
        if (property != IDs::display_norm_t)
            yuvofrontDirty = true;
    }
    else if (tree.hasType (IDs::BUTTON))
    {
        settingsDirty = true;
    }
    else if (tree == model)
    {
        if (property == IDs::name && ports != nullptr)
            ports->rename (model[IDs::name].toString());

        if ((property == IDs::serial_number || property == IDs::mac_address ||
             property == IDs::firmware_version) &&
            model.hasProperty (IDs::serial_number) && model.hasProperty (IDs::mac_address) &&
            model.hasProperty (IDs::firmware_version))
            logMessage ("Received device info:\n\tFirmware: {}\n\tSerial number: {}\n\tAddress: {}",
                        model[IDs::firmware_version].toString(), model[IDs::serial_number].toString(),
                        model[IDs::mac_address].toString());

        if (property == IDs::orientation || property == IDs::name)
            settingsDirty = true;
    }
}

template class PotentialYuvo<BleTransport>;
