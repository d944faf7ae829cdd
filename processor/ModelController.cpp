#include "processor/ModelController.h"

#include "core/IdentifiersAnalytics.h"
#include "core/IdentifiersBluetooth.h"
#include "core/IdentifiersModel.h"
#include "core/MappingText.h"
#include "core/ModelViews.h"
#include "processor/BuiltInInstruments.h"
#include "processor/CommandMessages.h"
#include "processor/ControllerConnections.h"
#include "processor/GesturePayloads.h"
#include "processor/PluginCatalogue.h"
#include "processor/PluginHost.h"
#include "processor/PluginWindows.h"
#include "processor/PresetBank.h"
#include "processor/PresetGraph.h"
#include "processor/PresetSwitcher.h"
#include "processor/ProcessorModel.h"
#include "processor/ProcessorState.h"
#include "processor/ProcessorView.h"
#include "processor/UsageLog.h"

namespace
{
// An index past the bank would leave no preset selected; it changes nothing.
void selectPresetAt (juce::ValueTree bank, int index)
{
    if (const auto preset = bank.getChild (index); preset.isValid())
        bank.setProperty (IDs::selected_id, preset[IDs::id], nullptr);
}
} // namespace

ModelController::ModelController (ProcessorModel& modelToKeep, const PluginHost& pluginHost,
                                  PresetGraph& presetGraph, const PluginCatalogue& pluginCatalogue,
                                  PluginWindows& pluginWindows, PresetSwitcher& presetSwitcher,
                                  GesturePayloads& gesturePayloads,
                                  ControllerConnections& controllerConnections, UsageLog& usageLog,
                                  Host& holder)
    : model (modelToKeep)
    , plugins (pluginHost)
    , graph (presetGraph)
    , catalogue (pluginCatalogue)
    , windows (pluginWindows)
    , switcher (presetSwitcher)
    , gestures (gesturePayloads)
    , connections (controllerConnections)
    , usage (usageLog)
    , host (holder)
{
}

void ModelController::addDeviceLists (juce::ValueTree availableDevices)
{
    model.getState().appendChild (availableDevices, nullptr);
    setDefaultActiveState();

    juce::ValueTree devices (IDs::DEVICES);
    devices.appendChild (juce::ValueTree (IDs::EMPTY_SLOT), nullptr);
    devices.appendChild (juce::ValueTree (IDs::EMPTY_SLOT), nullptr);
    model.getState().appendChild (devices, nullptr);
}

void ModelController::setDefaultActiveState() const
{
    juce::MessageManager::callAsync (
        [devices = model.getDevicesTree(), preset = model.getCurrentPreset()]
        {
            for (auto device : devices)
                if (device.hasType (IDs::YUVO))
                    device.setProperty (IDs::active, model::Preset (preset).activeByDefault(), nullptr);
        });
}

void ModelController::fixupPreset (juce::ValueTree preset)
{
    makePresetIdUnique (preset, model.getCurrentPresetBank());
    upgradeOldSynthesizerPreset (preset, getBuiltInInstrumentDescription ("Synthyuvo"));
}

void ModelController::recordChange (const juce::Identifier& identifier)
{
    model.getWatchedChanges().record (identifier);
}

int ModelController::getSteppedPresetIndex (const juce::ValueTree& bank, int direction) const
{
    const auto count = bank.getNumChildren();
    if (count == 0)
        return -1;

    // A current preset outside the bank (a controller's front preset) steps back to the last preset,
    // as it steps forward to the first.
    const auto index = bank.indexOf (model.getCurrentPreset());
    if (direction > 0)
        return (index + 1) % count;
    return (index > 0 ? index : count) - 1;
}

void ModelController::handleMessage (const juce::Message& message)
{
    if (dynamic_cast<const DecrementPreset*> (&message) != nullptr ||
        dynamic_cast<const IncrementPreset*> (&message) != nullptr)
    {
        const auto bank = model.getCurrentPresetBank();
        const auto direction = dynamic_cast<const IncrementPreset*> (&message) != nullptr ? 1 : -1;
        selectPresetAt (bank, getSteppedPresetIndex (bank, direction));
    }
    else if (const auto* select = dynamic_cast<const SelectPreset*> (&message))
    {
        selectPresetAt (model.getCurrentPresetBank(), select->index);
    }
    else if (dynamic_cast<const ResetView*> (&message) != nullptr)
    {
        if (auto* view = host.findView())
            view->resetView();
    }
}

void ModelController::propertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree.hasType (IDs::KESTROVA))
    {
        if (property == IDs::bluetooth_overlay_visible && model::Root (tree).bluetoothOverlayVisible())
            usage.logEvent (IDs::page_view.toString(), {{"page", "bluetooth_connection_overlay"}}, 4);
        else if (property == IDs::sidebar_visible)
            usage.logEvent (IDs::sidebar_visible.toString(),
                            {{"value", model::Root (tree).sidebarVisible() ? "1" : "0"}}, 0);
    }

    if ((tree.hasType (IDs::PRESET) || tree.hasType (IDs::STANDALONE)) && property == IDs::midi_channel)
        juce::MessageManager::callAsync (
            [weak = juce::WeakReference<ModelController> (this), preset = tree]
            {
                if (weak != nullptr)
                    weak->rechannelAuxMidi (preset);
            });

    connections.propertyChanged (tree, property);

    if (tree.hasType (IDs::PRESET_BANK) && property == IDs::selected_id)
    {
        gestures.setPaused (true);
        // A key held for the old preset's mapping would otherwise stay down.
        gestures.releaseHeldKeys();
        windows.hideAll();
        switcher.requestRepatch();
        windows.showCurrentIfOpenByDefault (false);
        setDefaultActiveState();
        usage.logEvent (IDs::page_view.toString(), {{"page", "Preset"}}, 4);
    }

    if (tree.hasType (IDs::YUVO) && property == IDs::editing)
    {
        setDefaultActiveState();
        switcher.requestRepatch();
        const auto editing = tree[property].toString();
        if (editing == IDs::STANDALONE.toString())
            usage.logEvent (IDs::page_view.toString(), {{"page", "standalone_edit"}}, 4);
        else if (editing == IDs::YUVOFRONT.toString())
            usage.logEvent (IDs::page_view.toString(), {{"page", "yuvofront_edit"}}, 4);
    }
    else if (tree.hasType (IDs::YUVO) && property == IDs::is_sending_slots)
    {
        // Gestures wait while any controller is still taking the slots it was sent.
        const auto devices = model.getDevicesTree();
        gestures.setPaused (std::any_of (devices.begin(), devices.end(),
                                         [] (const auto& device)
                                         { return model::Controller (device).isSendingSlots(); }));
    }
    else if (tree.hasType (IDs::YUVO) && property == IDs::settings_visible &&
             model::Controller (tree).settingsVisible())
    {
        usage.logEvent (IDs::page_view.toString(), {{"page", "yuvo_settings"}}, 4);
    }

    recordChange (property);
}

void ModelController::childAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    if (child.hasType (IDs::PRESET_BANK))
    {
        makePresetIdsUnique (child);
        const auto synthesizer = getBuiltInInstrumentDescription ("Synthyuvo");
        for (auto preset : child)
            upgradeOldSynthesizerPreset (preset, synthesizer);

        // A remembered preset that the bank no longer holds would leave nothing selected: a blank page.
        const auto first = child.getChildWithName (IDs::PRESET);
        const auto remembered = child.getChildWithProperty (IDs::id, child[IDs::selected_id]);
        if (!child.hasProperty (IDs::selected_id) || (first.isValid() && !remembered.hasType (IDs::PRESET)))
            child.setProperty (IDs::selected_id, first[IDs::id], nullptr);

        if (plugins.getAudioInputNode() != nullptr)
            graph.instantiatePresetPlugins();

        host.requestViewReset();
        usage.logEvent (IDs::preset_bank_loaded.toString(), {}, 0);
    }
    else if (child.hasType (IDs::PRESET))
    {
        fixupPreset (child);
        if (const auto description = catalogue.getPluginDescription (child.getChildWithName (IDs::PLUGIN)))
            graph.addPluginAndPatch (*description, child);
        // Undoing the addition brings the bank's previous current preset back with it. An undo or
        // redo that adds it selects it outside the history it is replaying.
        parent.setProperty (IDs::selected_id, child[IDs::id],
                            model.getUndoManager().isPerformingUndoRedo() ? nullptr
                                                                          : &model.getUndoManager());
        usage.logEvent (IDs::new_preset.toString(), {{"value", juce::String (parent.indexOf (child))}}, 0);
    }
    else if (child.hasType (IDs::PLUGIN) && graph.getNodeForPreset (parent) == nullptr)
    {
        if (const auto description = catalogue.getPluginDescription (child))
        {
            graph.addPluginAndPatch (*description, parent);
            usage.logEvent (IDs::new_plugin.toString(), {{"label", description->name}}, 0);
        }
    }

    connections.childAdded (parent, child);

    if (child.hasType (IDs::INCREMENT_PRESET) || child.hasType (IDs::DECREMENT_PRESET))
    {
        auto bank = model.getCurrentPresetBank();
        const auto index = getSteppedPresetIndex (bank, child.hasType (IDs::INCREMENT_PRESET) ? 1 : -1);
        juce::MessageManager::callAsync ([bank, index] { selectPresetAt (bank, index); });
    }

    recordChange (child.getType());
}

void ModelController::childRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index)
{
    if (child.hasType (IDs::PRESET_BANK))
    {
        graph.removeBankPluginNodes (child);

        // The history would edit the detached bank, not the one in use; an undo of this very removal
        // is replaying the history and must keep it.
        if (!model.getUndoManager().isPerformingUndoRedo())
            model.getUndoManager().clearUndoHistory();
    }
    else if (child.hasType (IDs::PRESET) && parent.hasType (IDs::PRESET_BANK))
    {
        // The main bank's presets run their plug-ins whichever bank the editor shows. The removed
        // preset keeps its plug-in's state as it is now, so that undoing the removal brings it back.
        graph.storePluginState (child);
        graph.removePluginNode (child.getChildWithName (IDs::PLUGIN));
    }

    if (child.hasType (IDs::PRESET) && parent == model.getCurrentPresetBank())
    {
        if (parent.getNumChildren() == 0)
            parent.appendChild (createPresetTree ({}), nullptr);

        if (parent[IDs::selected_id] == child[IDs::id])
        {
            const auto next = juce::jmax (0, juce::jmin (index, parent.getNumChildren() - 1));
            parent.setProperty (IDs::selected_id, parent.getChild (next)[IDs::id], nullptr);
        }
        usage.logEvent (IDs::delete_preset.toString(), {{"value", juce::String (index)}}, 0);
    }
    else if (child.hasType (IDs::PLUGIN))
    {
        // The plug-in leaves with its sound as it is now, so that an undo brings it back so.
        graph.storePluginNodeState (child);
        graph.removePluginNode (child);
        // An undo or redo replays the targets' removal and return from its own history.
        if (!model.getUndoManager().isPerformingUndoRedo())
            for (auto mapping : parent)
            {
                mapping.removeProperty (IDs::parameter_id, &model.getUndoManager());
                mapping.removeProperty (IDs::parameter_name, &model.getUndoManager());
            }
        usage.logEvent (IDs::delete_plugin.toString(), {{"label", child[IDs::name].toString()}}, 0);
    }

    connections.childRemoved (parent, child);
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
        mapping.setProperty (IDs::aux_midi, auxMidiToString (aux), &model.getUndoManager());
    }
}
