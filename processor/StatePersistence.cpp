#include "processor/StatePersistence.h"

#include "core/IdentifiersAnalytics.h"
#include "core/IdentifiersBluetooth.h"
#include "core/IdentifiersModel.h"
#include "core/Log.h"
#include "core/SavedTreeReader.h"
#include "processor/KestrovaAudioProcessor.h"
#include "processor/ProcessorState.h"

StatePersistence::StatePersistence (KestrovaAudioProcessor& processor)
    : owner (processor)
{
}

void StatePersistence::getStateInformation (juce::MemoryBlock& destData)
{
    for (auto preset : owner.state.getChildWithName (IDs::PRESET_BANK))
        owner.storePluginState (preset);

    juce::MemoryOutputStream stream (destData, true);
    createSavedState (owner.state).writeToStream (stream);
}

bool StatePersistence::restoreState (gsl::span<const std::uint8_t> bytes)
{
    auto saved = readSavedTree (bytes);
    if (!saved.isValid())
    {
        logMessage ("Saved state unreadable ({} bytes); the model is unchanged", bytes.size());
        return false;
    }

    // Checked before anything is removed, so that a state of any other type cannot leave the model
    // without a bank.
    if (!saved.hasType (IDs::KESTROVA) && !saved.hasType (IDs::PRESET_BANK))
    {
        logMessage ("Saved state of unknown type {}; the model is unchanged", saved.getType());
        return false;
    }

    logMessage ("New state, prev version: {}", saved[IDs::version].toString());
    upgradeSavedBluetoothDevices (saved);

    auto liveBank = owner.state.getChildWithName (IDs::PRESET_BANK);

    // Every tree the history could edit is replaced below.
    owner.undoManager.clearUndoHistory();

    if (saved.hasType (IDs::PRESET_BANK))
    {
        owner.state.removeChild (liveBank, nullptr);
        owner.state.appendChild (saved, nullptr);
        return true;
    }

    // A saved model without a bank keeps the bank in use, with its plug-ins running.
    const auto keepBank = !saved.getChildWithName (IDs::PRESET_BANK).isValid();
    if (!keepBank)
        owner.state.removeChild (liveBank, nullptr);

    const auto availableDevices = owner.state.getChildWithName (IDs::AVAILABLE_DEVICES);
    const auto bluetoothStatus = owner.state[IDs::bluetooth_status];
    const auto driverVersion = owner.state[IDs::virtual_midi_driver_version];

    owner.state.copyPropertiesFrom (saved, nullptr);
    for (int i = owner.state.getNumChildren(); --i >= 0;)
        if (!(keepBank && owner.state.getChild (i) == liveBank))
            owner.state.removeChild (i, nullptr);
    // The device lists tell what is found and connected now: they are built afresh below, and a saved
    // copy would stand in front of them with controllers that are not there.
    for (const auto& child : saved)
        if (!child.hasType (IDs::AVAILABLE_DEVICES) && !child.hasType (IDs::DEVICES))
            owner.state.appendChild (child.createCopy(), nullptr);

    owner.modelController.addDeviceLists (
        availableDevices.isValid() ? availableDevices : juce::ValueTree (IDs::AVAILABLE_DEVICES));

    if (!bluetoothStatus.isVoid())
        owner.state.setProperty (IDs::bluetooth_status, bluetoothStatus, nullptr);
    if (!driverVersion.isVoid())
        owner.state.setProperty (IDs::virtual_midi_driver_version, driverVersion, nullptr);

    owner.state.setProperty (IDs::user_id, owner.getUserId(), nullptr);
    owner.state.setProperty (IDs::version, KestrovaAudioProcessor::versionString, nullptr);

    if (owner.analytics != nullptr)
        owner.analytics->setUserId (owner.getUserId());
    owner.usageEvents.updateConsent();
    owner.logAnalyticsEvent (IDs::application_started.toString(), {}, 0);
    return true;
}
