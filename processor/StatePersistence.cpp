#include "processor/StatePersistence.h"

#include "core/ApplicationInfo.h"
#include "core/IdentifiersAnalytics.h"
#include "core/IdentifiersBluetooth.h"
#include "core/IdentifiersModel.h"
#include "core/Log.h"
#include "core/SavedTreeReader.h"
#include "processor/ModelController.h"
#include "processor/PresetGraph.h"
#include "processor/ProcessorModel.h"
#include "processor/ProcessorState.h"
#include "processor/UsageEvents.h"

StatePersistence::StatePersistence (ProcessorModel& modelToSave, PresetGraph& graphToStore,
                                    ModelController& modelController, UsageEvents& usageEvents)
    : model (modelToSave)
    , graph (graphToStore)
    , controller (modelController)
    , usage (usageEvents)
{
}

void StatePersistence::getStateInformation (juce::MemoryBlock& destData)
{
    for (auto preset : model.getState().getChildWithName (IDs::PRESET_BANK))
        graph.storePluginState (preset);

    juce::MemoryOutputStream stream (destData, true);
    createSavedState (model.getState()).writeToStream (stream);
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

    auto& state = model.getState();
    auto liveBank = state.getChildWithName (IDs::PRESET_BANK);

    // Every tree the history could edit is replaced below.
    model.getUndoManager().clearUndoHistory();

    if (saved.hasType (IDs::PRESET_BANK))
    {
        state.removeChild (liveBank, nullptr);
        state.appendChild (saved, nullptr);
        return true;
    }

    // A saved model without a bank keeps the bank in use, with its plug-ins running.
    const auto keepBank = !saved.getChildWithName (IDs::PRESET_BANK).isValid();
    if (!keepBank)
        state.removeChild (liveBank, nullptr);

    const auto availableDevices = state.getChildWithName (IDs::AVAILABLE_DEVICES);
    const auto bluetoothStatus = state[IDs::bluetooth_status];
    const auto driverVersion = state[IDs::virtual_midi_driver_version];

    state.copyPropertiesFrom (saved, nullptr);
    for (int i = state.getNumChildren(); --i >= 0;)
        if (!(keepBank && state.getChild (i) == liveBank))
            state.removeChild (i, nullptr);
    // The device lists tell what is found and connected now: they are built afresh below, and a saved
    // copy would stand in front of them with controllers that are not there.
    for (const auto& child : saved)
        if (!child.hasType (IDs::AVAILABLE_DEVICES) && !child.hasType (IDs::DEVICES))
            state.appendChild (child.createCopy(), nullptr);

    controller.addDeviceLists (availableDevices.isValid() ? availableDevices
                                                          : juce::ValueTree (IDs::AVAILABLE_DEVICES));

    if (!bluetoothStatus.isVoid())
        state.setProperty (IDs::bluetooth_status, bluetoothStatus, nullptr);
    if (!driverVersion.isVoid())
        state.setProperty (IDs::virtual_midi_driver_version, driverVersion, nullptr);

    state.setProperty (IDs::user_id, model.getUserId(), nullptr);
    state.setProperty (IDs::version, ApplicationInfo::version, nullptr);

    usage.userIdChanged();
    usage.updateConsent();
    usage.logEvent (IDs::application_started.toString(), {}, 0);
    return true;
}
