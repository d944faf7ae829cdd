#include "processor/ModelController.h"

#include "core/IdentifiersAnalytics.h"
#include "core/IdentifiersBluetooth.h"
#include "core/IdentifiersModel.h"
#include "core/MappingText.h"
#include "core/ModelViews.h"
#include "processor/BuiltInInstruments.h"
#include "processor/KestrovaAudioProcessor.h"
#include "processor/PresetBank.h"
#include "processor/ProcessorState.h"
#include "processor/ProcessorView.h"

namespace
{
// An index past the bank would leave no preset selected; it changes nothing.
void selectPresetAt (juce::ValueTree bank, int index)
{
    if (const auto preset = bank.getChild (index); preset.isValid())
        bank.setProperty (IDs::selected_id, preset[IDs::id], nullptr);
}
} // namespace

ModelController::ModelController (KestrovaAudioProcessor& processor)
    : owner (processor)
{
}

void ModelController::addDeviceLists (juce::ValueTree availableDevices)
{
    owner.model.getState().appendChild (availableDevices, nullptr);
    setDefaultActiveState();

    juce::ValueTree devices (IDs::DEVICES);
    devices.appendChild (juce::ValueTree (IDs::EMPTY_SLOT), nullptr);
    devices.appendChild (juce::ValueTree (IDs::EMPTY_SLOT), nullptr);
    owner.model.getState().appendChild (devices, nullptr);
}

void ModelController::setDefaultActiveState() const
{
    juce::MessageManager::callAsync (
        [devices = owner.getDevicesTree(), preset = owner.getCurrentPreset()]
        {
            for (auto device : devices)
                if (device.hasType (IDs::YUVO))
                    device.setProperty (IDs::active, model::Preset (preset).activeByDefault(), nullptr);
        });
}

void ModelController::fixupPreset (juce::ValueTree preset)
{
    makePresetIdUnique (preset, owner.getCurrentPresetBank());
    upgradeOldSynthesizerPreset (preset, getBuiltInInstrumentDescription ("Synthyuvo"));
}

void ModelController::recordChange (const juce::Identifier& identifier)
{
    owner.model.getWatchedChanges().record (identifier);
}

int ModelController::getSteppedPresetIndex (const juce::ValueTree& bank, int direction) const
{
    const auto count = bank.getNumChildren();
    if (count == 0)
        return -1;

    // A current preset outside the bank (a controller's front preset) steps back to the last preset,
    // as it steps forward to the first.
    const auto index = bank.indexOf (owner.getCurrentPreset());
    if (direction > 0)
        return (index + 1) % count;
    return (index > 0 ? index : count) - 1;
}

void ModelController::handleMessage (const juce::Message& message)
{
    if (dynamic_cast<const KestrovaAudioProcessor::DecrementPreset*> (&message) != nullptr ||
        dynamic_cast<const KestrovaAudioProcessor::IncrementPreset*> (&message) != nullptr)
    {
        const auto bank = owner.getCurrentPresetBank();
        const auto direction =
            dynamic_cast<const KestrovaAudioProcessor::IncrementPreset*> (&message) != nullptr ? 1 : -1;
        selectPresetAt (bank, getSteppedPresetIndex (bank, direction));
    }
    else if (const auto* select = dynamic_cast<const KestrovaAudioProcessor::SelectPreset*> (&message))
    {
        selectPresetAt (owner.getCurrentPresetBank(), select->index);
    }
    else if (dynamic_cast<const KestrovaAudioProcessor::ResetView*> (&message) != nullptr)
    {
        if (auto* editor = dynamic_cast<ProcessorView*> (owner.getActiveEditor()))
            editor->resetView();
    }
}

void ModelController::propertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree.hasType (IDs::KESTROVA))
    {
        if (property == IDs::bluetooth_overlay_visible && (bool) tree[property])
            owner.logAnalyticsEvent (IDs::page_view.toString(), {{"page", "bluetooth_connection_overlay"}},
                                     4);
        else if (property == IDs::sidebar_visible)
            owner.logAnalyticsEvent (IDs::sidebar_visible.toString(),
                                     {{"value", (bool) tree[property] ? "1" : "0"}}, 0);
    }

    if ((tree.hasType (IDs::PRESET) || tree.hasType (IDs::STANDALONE)) && property == IDs::midi_channel)
        juce::MessageManager::callAsync (
            [weak = juce::WeakReference<KestrovaAudioProcessor> (&owner), preset = tree]
            {
                if (weak != nullptr)
                    weak->modelController.rechannelAuxMidi (preset);
            });

    owner.controllerConnections.propertyChanged (tree, property);

    if (tree.hasType (IDs::PRESET_BANK) && property == IDs::selected_id)
    {
        owner.gesturePayloads.setPaused (true);
        // A key held for the old preset's mapping would otherwise stay down.
        owner.gesturePayloads.releaseHeldKeys();
        owner.pluginWindowControl.hideAll();
        owner.presetSwitcher.requestRepatch();
        owner.pluginWindowControl.showCurrentIfOpenByDefault (false);
        setDefaultActiveState();
        owner.logAnalyticsEvent (IDs::page_view.toString(), {{"page", "Preset"}}, 4);
    }

    if (tree.hasType (IDs::YUVO) && property == IDs::editing)
    {
        setDefaultActiveState();
        owner.presetSwitcher.requestRepatch();
        const auto editing = tree[property].toString();
        if (editing == IDs::STANDALONE.toString())
            owner.logAnalyticsEvent (IDs::page_view.toString(), {{"page", "standalone_edit"}}, 4);
        else if (editing == IDs::YUVOFRONT.toString())
            owner.logAnalyticsEvent (IDs::page_view.toString(), {{"page", "yuvofront_edit"}}, 4);
    }
    else if (tree.hasType (IDs::YUVO) && property == IDs::is_sending_slots)
    {
        // Gestures wait while any controller is still taking the slots it was sent.
        const auto devices = owner.getDevicesTree();
        owner.gesturePayloads.setPaused (
            std::any_of (devices.begin(), devices.end(),
                         [] (const auto& device) { return model::Controller (device).isSendingSlots(); }));
    }
    else if (tree.hasType (IDs::YUVO) && property == IDs::settings_visible && (bool) tree[property])
    {
        owner.logAnalyticsEvent (IDs::page_view.toString(), {{"page", "yuvo_settings"}}, 4);
    }

    recordChange (property);
}

void ModelController::childAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    if (child.hasType (IDs::PRESET_BANK))
    {
        for (auto preset : child)
            fixupPreset (preset);

        // A remembered preset that the bank no longer holds would leave nothing selected: a blank page.
        const auto first = child.getChildWithName (IDs::PRESET);
        const auto remembered = child.getChildWithProperty (IDs::id, child[IDs::selected_id]);
        if (!child.hasProperty (IDs::selected_id) || (first.isValid() && !remembered.hasType (IDs::PRESET)))
            child.setProperty (IDs::selected_id, first[IDs::id], nullptr);

        if (owner.plugins.getAudioInputNode() != nullptr)
            owner.presetGraph.instantiatePresetPlugins();

        owner.postMessage (new KestrovaAudioProcessor::ResetView());
        owner.logAnalyticsEvent (IDs::preset_bank_loaded.toString(), {}, 0);
    }
    else if (child.hasType (IDs::PRESET))
    {
        fixupPreset (child);
        if (const auto description =
                owner.pluginCatalogue.getPluginDescription (child.getChildWithName (IDs::PLUGIN)))
            owner.presetGraph.addPluginAndPatch (*description, child);
        // Undoing the addition brings the bank's previous current preset back with it. An undo or
        // redo that adds it selects it outside the history it is replaying.
        parent.setProperty (
            IDs::selected_id, child[IDs::id],
            owner.model.getUndoManager().isPerformingUndoRedo() ? nullptr : &owner.model.getUndoManager());
        owner.logAnalyticsEvent (IDs::new_preset.toString(),
                                 {{"value", juce::String (parent.indexOf (child))}}, 0);
    }
    else if (child.hasType (IDs::PLUGIN) && owner.getNodeForPreset (parent) == nullptr)
    {
        if (const auto description = owner.pluginCatalogue.getPluginDescription (child))
        {
            owner.presetGraph.addPluginAndPatch (*description, parent);
            owner.logAnalyticsEvent (IDs::new_plugin.toString(), {{"label", description->name}}, 0);
        }
    }

    owner.controllerConnections.childAdded (parent, child);

    if (child.hasType (IDs::INCREMENT_PRESET) || child.hasType (IDs::DECREMENT_PRESET))
    {
        auto bank = owner.getCurrentPresetBank();
        const auto index = getSteppedPresetIndex (bank, child.hasType (IDs::INCREMENT_PRESET) ? 1 : -1);
        juce::MessageManager::callAsync ([bank, index] { selectPresetAt (bank, index); });
    }

    recordChange (child.getType());
}

void ModelController::childRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index)
{
    if (child.hasType (IDs::PRESET_BANK))
    {
        owner.presetGraph.removeBankPluginNodes (child);

        // The history would edit the detached bank, not the one in use; an undo of this very removal
        // is replaying the history and must keep it.
        if (!owner.model.getUndoManager().isPerformingUndoRedo())
            owner.model.getUndoManager().clearUndoHistory();
    }
    else if (child.hasType (IDs::PRESET) && parent.hasType (IDs::PRESET_BANK))
    {
        // The main bank's presets run their plug-ins whichever bank the editor shows. The removed
        // preset keeps its plug-in's state as it is now, so that undoing the removal brings it back.
        owner.presetGraph.storePluginState (child);
        owner.presetGraph.removePluginNode (child.getChildWithName (IDs::PLUGIN));
    }

    if (child.hasType (IDs::PRESET) && parent == owner.getCurrentPresetBank())
    {
        if (parent.getNumChildren() == 0)
            parent.appendChild (createPresetTree ({}), nullptr);

        if (parent[IDs::selected_id] == child[IDs::id])
        {
            const auto next = juce::jmax (0, juce::jmin (index, parent.getNumChildren() - 1));
            parent.setProperty (IDs::selected_id, parent.getChild (next)[IDs::id], nullptr);
        }
        owner.logAnalyticsEvent (IDs::delete_preset.toString(), {{"value", juce::String (index)}}, 0);
    }
    else if (child.hasType (IDs::PLUGIN))
    {
        // The plug-in leaves with its sound as it is now, so that an undo brings it back so.
        owner.presetGraph.storePluginNodeState (child);
        owner.presetGraph.removePluginNode (child);
        // An undo or redo replays the targets' removal and return from its own history.
        if (!owner.model.getUndoManager().isPerformingUndoRedo())
            for (auto mapping : parent)
            {
                mapping.removeProperty (IDs::parameter_id, &owner.model.getUndoManager());
                mapping.removeProperty (IDs::parameter_name, &owner.model.getUndoManager());
            }
        owner.logAnalyticsEvent (IDs::delete_plugin.toString(), {{"label", child[IDs::name].toString()}}, 0);
    }

    owner.controllerConnections.childRemoved (parent, child);
    recordChange (child.getType());
}

void ModelController::childOrderChanged (juce::ValueTree& parent)
{
    recordChange (parent.getType());
}

void ModelController::rechannelAuxMidi (const juce::ValueTree& preset)
{
    // A channel outside 0 to 15 would change the message's kind, not its channel.
    const auto channel = model::Preset (preset).midiChannel();
    if (!channel)
        return;

    for (auto mapping : preset)
    {
        if (!mapping.hasType (IDs::MAPPING) || !mapping.hasProperty (IDs::aux_midi))
            continue;

        // System messages (0xF0 and up) carry no channel: their low bits mean something else.
        auto aux = decodeAuxMidi (mapping);
        if (aux.status < 0x80 || aux.status >= 0xf0 || aux.data1 >= 0x80 || aux.data2 >= 0x80)
            continue;

        aux.status = (std::uint8_t) ((aux.status & 0xf0) | *channel);
        mapping.setProperty (IDs::aux_midi, auxMidiToString (aux), &owner.model.getUndoManager());
    }
}
