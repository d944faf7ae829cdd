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
    for (auto preset : owner.model.getState().getChildWithName (IDs::PRESET_BANK))
        owner.storePluginState (preset);

    juce::MemoryOutputStream stream (destData, true);
    createSavedState (owner.model.getState()).writeToStream (stream);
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

    auto liveBank = owner.model.getState().getChildWithName (IDs::PRESET_BANK);

    // Every tree the history could edit is replaced below.
    owner.model.getUndoManager().clearUndoHistory();

    if (saved.hasType (IDs::PRESET_BANK))
    {
        owner.model.getState().removeChild (liveBank, nullptr);
        owner.model.getState().appendChild (saved, nullptr);
        return true;
    }

    // A saved model without a bank keeps the bank in use, with its plug-ins running.
    const auto keepBank = !saved.getChildWithName (IDs::PRESET_BANK).isValid();
    if (!keepBank)
        owner.model.getState().removeChild (liveBank, nullptr);

    const auto availableDevices = owner.model.getState().getChildWithName (IDs::AVAILABLE_DEVICES);
    const auto bluetoothStatus = owner.model.getState()[IDs::bluetooth_status];
    const auto driverVersion = owner.model.getState()[IDs::virtual_midi_driver_version];

    owner.model.getState().copyPropertiesFrom (saved, nullptr);
    for (int i = owner.model.getState().getNumChildren(); --i >= 0;)
        if (!(keepBank && owner.model.getState().getChild (i) == liveBank))
            owner.model.getState().removeChild (i, nullptr);
    // The device lists tell what is found and connected now: they are built afresh below, and a saved
    // copy would stand in front of them with controllers that are not there.
    for (const auto& child : saved)
        if (!child.hasType (IDs::AVAILABLE_DEVICES) && !child.hasType (IDs::DEVICES))
            owner.model.getState().appendChild (child.createCopy(), nullptr);

    owner.modelController.addDeviceLists (
        availableDevices.isValid() ? availableDevices : juce::ValueTree (IDs::AVAILABLE_DEVICES));

    if (!bluetoothStatus.isVoid())
        owner.model.getState().setProperty (IDs::bluetooth_status, bluetoothStatus, nullptr);
    if (!driverVersion.isVoid())
        owner.model.getState().setProperty (IDs::virtual_midi_driver_version, driverVersion, nullptr);

    owner.model.getState().setProperty (IDs::user_id, owner.getUserId(), nullptr);
    owner.model.getState().setProperty (IDs::version, KestrovaAudioProcessor::versionString, nullptr);

    owner.usageEvents.userIdChanged();
    owner.usageEvents.updateConsent();
    owner.logAnalyticsEvent (IDs::application_started.toString(), {}, 0);
    return true;
}
