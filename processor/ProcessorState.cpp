#include "processor/ProcessorState.h"

#include "core/IdentifiersBluetooth.h"
#include "core/IdentifiersModel.h"
#include "core/ModelViews.h"
#include "processor/PresetBank.h"

#include <set>

juce::ValueTree createSavedState (const juce::ValueTree& root)
{
    juce::ValueTree saved (IDs::KESTROVA);
    for (const auto& property : {IDs::user_id, IDs::sidebar_visible, IDs::version, IDs::analytics_enabled})
        if (root.hasProperty (property))
            saved.setProperty (property, root[property], nullptr);

    const auto bank = root.getChildWithName (IDs::PRESET_BANK);
    if (bank.isValid())
        saved.appendChild (stripTransientProperties (bank), nullptr);

    const auto bluetoothDevices = root.getChildWithName (IDs::BLUETOOTH_DEVICES);
    if (bluetoothDevices.isValid())
    {
        auto copy = bluetoothDevices.createCopy();
        for (int i = copy.getNumChildren(); --i >= 0;)
        {
            auto device = copy.getChild (i);
            if (!model::BluetoothDevice (device).autoconnect())
            {
                copy.removeChild (i, nullptr);
                continue;
            }
            // What the radio reports now says nothing of the next start.
            for (const auto& transient : {IDs::is_connected, IDs::rssi, IDs::is_available})
                device.removeProperty (transient, nullptr);
        }
        saved.appendChild (copy, nullptr);
    }
    return saved;
}

void upgradeSavedBluetoothDevices (juce::ValueTree& saved)
{
    // A type name of older versions only, so it is not in the identifier table.
    static const juce::Identifier oldPeripherals ("BLUETOOTH_PERIPHERALS");
    static const juce::Identifier isPaired ("is_paired");

    auto peripherals = saved.getChildWithName (oldPeripherals);
    if (peripherals.isValid())
    {
        auto devices = saved.getOrCreateChildWithName (IDs::BLUETOOTH_DEVICES, nullptr);
        for (const auto& peripheral : peripherals)
        {
            juce::ValueTree device (IDs::BLUETOOTH_DEVICE);
            device.copyPropertiesAndChildrenFrom (peripheral.createCopy(), nullptr);
            device.setProperty (IDs::autoconnect, (bool) peripheral[isPaired], nullptr);
            device.removeProperty (isPaired, nullptr);
            devices.appendChild (device, nullptr);
        }
        saved.removeChild (peripherals, nullptr);
    }

    auto devices = saved.getChildWithName (IDs::BLUETOOTH_DEVICES);
    juce::StringArray seen;
    for (int i = 0; i < devices.getNumChildren();)
    {
        auto device = devices.getChild (i);
        const auto address = device[IDs::address].toString().replaceCharacter (':', '-');
        if (device.hasProperty (IDs::address))
            device.setProperty (IDs::address, address, nullptr);

        if (seen.contains (address))
        {
            devices.removeChild (i, nullptr);
            continue;
        }
        seen.add (address);
        ++i;
    }
}

void makePresetIdUnique (juce::ValueTree preset, const juce::ValueTree& bank)
{
    for (const auto& other : bank)
        if (other != preset && other[IDs::id] == preset[IDs::id])
            preset.setProperty (IDs::id, createRandomId(), nullptr);
}

void makePresetIdsUnique (juce::ValueTree bank)
{
    // One pass from the last preset, with the ids seen so far: comparing every pair holds a bank of a
    // thousand presets for a long while.
    std::set<juce::String> seen;
    for (auto index = bank.getNumChildren(); --index >= 0;)
    {
        auto preset = bank.getChild (index);
        if (!preset.hasType (IDs::PRESET))
            continue;
        auto id = preset[IDs::id].toString();
        while (seen.count (id) > 0)
            id = createRandomId();
        if (id != preset[IDs::id].toString())
            preset.setProperty (IDs::id, id, nullptr);
        seen.insert (id);
    }
}

void upgradeOldSynthesizerPreset (juce::ValueTree preset, const juce::PluginDescription& synthesizer)
{
    static const juce::StringArray oldVersions{"0.4.0", "0.4.1", "0.5.0", "0.5.1", "0.5.2"};

    auto plugin = preset.getChildWithName (IDs::PLUGIN);
    if (!plugin.isValid() || !plugin[IDs::id].toString().contains ("Kestrova") ||
        !oldVersions.contains (plugin[IDs::version].toString()))
        return;

    plugin.setProperty (IDs::id, synthesizer.createIdentifierString(), nullptr);
    plugin.setProperty (IDs::name, synthesizer.name, nullptr);
    plugin.setProperty (IDs::version, synthesizer.version, nullptr);

    for (auto mapping : preset)
    {
        if (!mapping.hasType (IDs::MAPPING))
            continue;

        const auto parameter = model::Mapping (mapping).parameterIndex().value_or (0);
        if (parameter < 4)
        {
            mapping.removeProperty (IDs::parameter_id, nullptr);
            mapping.removeProperty (IDs::parameter_name, nullptr);
        }
        else
        {
            mapping.setProperty (IDs::parameter_id, parameter - 4, nullptr);
        }
    }
}
