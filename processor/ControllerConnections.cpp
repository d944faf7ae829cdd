#include "processor/ControllerConnections.h"

#include "core/IdentifiersAnalytics.h"
#include "core/IdentifiersBluetooth.h"
#include "core/IdentifiersModel.h"
#include "core/Log.h"
#include "core/ModelViews.h"
#include "core/NumberText.h"
#include "link/MessageIds.h"
#include "processor/BluetoothLink.h"
#include "processor/GesturePayloads.h"
#include "processor/ProcessorModel.h"
#include "processor/ProcessorServices.h"
#include "processor/UsageLog.h"

#include <vector>

ControllerConnections::ControllerConnections (ProcessorModel& modelToUse, BluetoothLink& bluetoothLink,
                                              GesturePayloads& gesturePayloads, UsageLog& usageLog,
                                              const ProcessorServices& servicesToUse)
    : model (modelToUse)
    , link (bluetoothLink)
    , gestures (gesturePayloads)
    , usage (usageLog)
    , services (servicesToUse)
{
}

BleAdapter* ControllerConnections::getAdapter() const
{
    return link.getAdapter();
}

// Tasks run on the message thread later; the connections may be gone by then.
template <typename Task>
void ControllerConnections::post (Task task)
{
    services.executor->post (
        [weak = juce::WeakReference<ControllerConnections> (this), task = std::move (task)]
        {
            if (weak != nullptr)
                task (*weak);
        });
}

juce::ValueTree ControllerConnections::getDeviceList()
{
    return model.getState().getOrCreateChildWithName (IDs::BLUETOOTH_DEVICES, nullptr);
}

//==============================================================================
void ControllerConnections::startScan()
{
    // The MIDI service the controllers play through and the service their bootloader updates through.
    static const juce::Uuid bleMidiService{"03b80e5a-ede8-4b33-a751-6ce34ec4c700"};
    static const juce::Uuid dfuService{"0000fe59-0000-1000-8000-00805f9b34fb"};
    if (auto* adapter = getAdapter())
        adapter->scan (true, {bleMidiService, dfuService});
}

void ControllerConnections::removeDevice (const juce::String& address)
{
    // Taken out of the map before it closes, so that whatever its closing sets off finds the map as
    // it will stay.
    const auto closed = [this, &address]
    {
        const auto entry = devices.extract (address);
        return !entry.empty();
    }();
    // A key a gesture of this controller held down would otherwise stay down; other controllers' keys
    // stay held.
    if (closed)
        gestures.releaseHeldKeysOf (address);

    auto available = model.getState().getChildWithName (IDs::AVAILABLE_DEVICES);
    if (const auto found = available.getChildWithProperty (IDs::address, address); found.isValid())
    {
        available.removeChild (found, nullptr);
    }
    else
    {
        auto slots = model.getDevicesTree();
        if (const auto index = slots.indexOf (slots.getChildWithProperty (IDs::address, address)); index >= 0)
        {
            slots.removeChild (index, nullptr);
            slots.addChild (juce::ValueTree (IDs::EMPTY_SLOT), index, nullptr);
        }
    }

    getDeviceList().getChildWithProperty (IDs::address, address).removeProperty (IDs::is_connected, nullptr);
}

void ControllerConnections::removeAll()
{
    std::vector<juce::String> addresses;
    for (const auto& entry : devices)
        addresses.push_back (entry.first);
    for (const auto& address : addresses)
        removeDevice (address);
}

void ControllerConnections::updateBluetoothDevice (const juce::ValueTree& adapterDevice)
{
    auto list = getDeviceList();
    const auto address = adapterDevice[IDs::address].toString();

    if (auto entry = list.getChildWithProperty (IDs::address, address); entry.isValid())
    {
        // The user's choices on the entry (autoconnect) and its availability stay as they are.
        for (const auto& property :
             {IDs::last_seen, IDs::rssi, IDs::is_connected, IDs::max_pdu_size, IDs::name})
            if (adapterDevice.hasProperty (property))
                entry.setProperty (property, adapterDevice[property], nullptr);
        return;
    }

    auto copy = adapterDevice.createCopy();
    if (link.getAutoconnectAddresses().contains (address))
        copy.setProperty (IDs::autoconnect, true, nullptr);
    list.appendChild (copy, nullptr);
}

//==============================================================================
void ControllerConnections::propertyChanged (const juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree.hasType (IDs::BLUETOOTH_ADAPTER) && property == IDs::status)
        adapterStatusChanged (readInt (tree[IDs::status]));

    if (!tree.hasType (IDs::BLUETOOTH_DEVICE))
        return;

    JUCE_ASSERT_MESSAGE_THREAD
    if (tree.getParent().hasType (IDs::BLUETOOTH_ADAPTER))
        updateBluetoothDevice (tree);

    if (property == IDs::last_seen || property == IDs::autoconnect)
        deviceChanged (tree, property);
}

void ControllerConnections::adapterStatusChanged (int status)
{
    JUCE_ASSERT_MESSAGE_THREAD
    logMessage ("Ble adapter is {}", status == 2 ? "powered on" : status == 1 ? "powered off" : "disabled");
    getDeviceList().setProperty (IDs::status, status, nullptr);
    model.getState().setProperty (IDs::bluetooth_status, status, nullptr);

    if (status == 2)
        startScan();
    else
        post ([] (ControllerConnections& self) { self.removeAll(); });
}

void ControllerConnections::deviceChanged (const juce::ValueTree& device, const juce::Identifier& property)
{
    const model::BluetoothDevice seen (device);
    const auto address = seen.address();

    if (property == IDs::last_seen)
    {
        if (seen.autoconnect() && !isFirmwareUpdateRunning() && !isRecoveryOffer (seen.name()))
            connectAutomatically (address);
    }
    else if (!seen.autoconnect() && seen.isConnected())
    {
        removeDevice (address);
    }
}

void ControllerConnections::connectAutomatically (const juce::String& address)
{
    auto* adapter = getAdapter();
    if (adapter == nullptr || devices.count (address) != 0)
        return;

    auto transport = std::make_unique<BleTransport>();
    transport->adapter = adapter;
    transport->address = address;
    // On the thread that delivers the controller's notifications, which is not the message thread.
    Connection::Handlers handlers{[&payloads = gestures, address] (const Yuvo::GesturePayload& payload)
                                  { payloads.handleKestrovaPayload (payload, address); }};
    devices.try_emplace (address, std::move (transport), model.getState(), std::move (handlers),
                         services.virtualMidiPorts.get());

    services.executor->postAfter (connectTimeoutMs,
                                  [weak = juce::WeakReference<ControllerConnections> (this), address]
                                  {
                                      if (weak != nullptr)
                                          weak->connectTimedOut (address);
                                  });
}

void ControllerConnections::connectTimedOut (const juce::String& address)
{
    const auto found = devices.find (address);
    if (found != devices.end() && found->second.handleConnectTimeout())
        removeDevice (address);
}

//==============================================================================
void ControllerConnections::childAdded (const juce::ValueTree& parent, const juce::ValueTree& child)
{
    if (child.hasType (IDs::BLUETOOTH_DEVICE) && parent.hasType (IDs::BLUETOOTH_ADAPTER))
        updateBluetoothDevice (child);

    if (parent.hasType (IDs::AVAILABLE_DEVICES) && child.hasType (IDs::YUVO))
        post ([controller = child] (ControllerConnections& self) { self.placeInSlot (controller); });

    if (child.hasType (IDs::YUVO))
    {
        juce::ValueTree (child).setProperty (
            IDs::active, model::Preset (model.getCurrentPreset()).activeByDefault(), nullptr);
        usage.logEvent (IDs::yuvo_connected.toString(), {}, 0);

        if (parent.hasType (IDs::DEVICES))
            pushCurrentPresetToDevices();
    }

    if (child.hasType (IDs::NEW_DEVICE))
    {
        auto controller = child.getChild (0);
        juce::ValueTree (child).removeChild (controller, nullptr);
        model.getState()
            .getOrCreateChildWithName (IDs::AVAILABLE_DEVICES, nullptr)
            .appendChild (controller, nullptr);
    }
}

void ControllerConnections::placeInSlot (const juce::ValueTree& controller)
{
    // Meanwhile the controller may have gone, or been placed already.
    auto available = model.getState().getChildWithName (IDs::AVAILABLE_DEVICES);
    if (controller.getParent() != available || devices.count (controller[IDs::address].toString()) == 0)
        return;

    auto slots = model.getDevicesTree();
    const auto index = slots.indexOf (findFreeSlot (slots));
    if (index < 0)
        return;

    available.removeChild (controller, nullptr);
    slots.removeChild (index, nullptr);
    slots.addChild (controller, index, nullptr);
}

juce::ValueTree ControllerConnections::findFreeSlot (const juce::ValueTree& devices)
{
    juce::ValueTree firstEmpty;
    for (const auto& child : devices)
    {
        if (!child.hasType (IDs::EMPTY_SLOT))
            continue;
        if (model::Controller (child).selected())
            return child;
        if (!firstEmpty.isValid())
            firstEmpty = child;
    }
    return firstEmpty;
}

void ControllerConnections::childRemoved (const juce::ValueTree& parent, const juce::ValueTree& child)
{
    if (child.hasType (IDs::BLUETOOTH_DEVICE))
        post ([address = child[IDs::address].toString(), parent] (ControllerConnections& self)
              { self.deviceNodeRemoved (address, parent); });
}

void ControllerConnections::deviceNodeRemoved (const juce::String& address, const juce::ValueTree& parent)
{
    if (parent.hasType (IDs::BLUETOOTH_ADAPTER))
    {
        auto list = getDeviceList();
        if (const auto entry = list.getChildWithProperty (IDs::address, address);
            entry.isValid() && !model::BluetoothDevice (entry).autoconnect())
            list.removeChild (entry, nullptr);
    }

    if ((parent.hasType (IDs::BLUETOOTH_ADAPTER) || parent.hasType (IDs::BLUETOOTH_DEVICES)) &&
        devices.count (address) != 0)
        removeDevice (address);
}

//==============================================================================
void ControllerConnections::updateAvailability()
{
    const auto now = services.clock->getMillisecondCounter();
    // Nothing seen yet: no list to make.
    auto list = model.getState().getChildWithName (IDs::BLUETOOTH_DEVICES);
    std::vector<juce::ValueTree> gone;

    for (auto device : list)
    {
        // Unsigned, so that the counter wrapping round between two stamps still gives the right age.
        const model::BluetoothDevice seen (device);
        const auto available = seen.isConnected() || now - seen.lastSeen() <= availabilityMs;
        device.setProperty (IDs::is_available, available, nullptr);
        if (!available && !seen.autoconnect())
            gone.push_back (device);
    }

    for (const auto& device : gone)
        list.removeChild (device, nullptr);
}

bool ControllerConnections::pushCurrentPresetToDevices()
{
    const auto slots = model.getDevicesTree();
    const auto editing = std::find_if (
        slots.begin(), slots.end(), [] (const juce::ValueTree& d) { return d.hasProperty (IDs::editing); });
    const auto editor = editing != slots.end() ? *editing : juce::ValueTree();
    const auto mode = editor[IDs::editing].toString();

    juce::ValueTree preset;
    int index = 0;
    if (mode == IDs::YUVOFRONT.toString())
    {
        preset = editor.getChildWithName (IDs::YUVOFRONT);
    }
    else
    {
        const auto bank = mode == IDs::STANDALONE.toString() ? editor.getChildWithName (IDs::PRESET_BANK)
                                                             : model.getCurrentPresetBank();
        preset = bank.getChildWithProperty (IDs::id, bank[IDs::selected_id]);
        index = bank.indexOf (preset);
    }

    // Every controller gets its chance; one with a full queue is tried again at the next push.
    auto allAccepted = true;
    for (int slot = 0; slot < slots.getNumChildren(); ++slot)
    {
        const auto address = slots.getChild (slot)[IDs::address].toString();
        if (const auto found = devices.find (address); found != devices.end())
            allAccepted =
                found->second.sendPreset (static_cast<std::uint8_t> (index + 1), preset, slot) && allAccepted;
    }
    return allAccepted;
}

void ControllerConnections::recenter (const juce::String& address)
{
    sendRequest (address, Yuvo::MessageId::recenter);
}

void ControllerConnections::identify (const juce::String& address)
{
    sendRequest (address, Yuvo::MessageId::identify);
}

void ControllerConnections::sendRequest (const juce::String& address, std::uint8_t id)
{
    const auto found = devices.find (address);
    if (found == devices.end())
        return;

    if (auto* bridge = found->second.getBridge())
        bridge->sendRequest (id);
    else
        logMessage ("Controller {} is not linked yet; request {} not sent", address, (int) id);
}

const ControllerConnections::Connection*
ControllerConnections::findConnection (const juce::String& address) const
{
    const auto found = devices.find (address);
    return found != devices.end() ? &found->second : nullptr;
}
