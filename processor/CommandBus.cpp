#include "processor/CommandBus.h"

#include "core/IdentifiersModel.h"
#include "core/Log.h"
#include "processor/CommandMessages.h"
#include "processor/ControllerConnections.h"
#include "processor/PluginCatalogue.h"
#include "processor/PluginWindows.h"
#include "processor/PresetBankCommands.h"
#include "processor/ProcessorModel.h"

CommandBus::CommandBus (ProcessorModel& modelToEdit, const juce::KnownPluginList& knownPluginsToChoose,
                        PluginWindows& windowsToShow, ControllerConnections& connectionsToAsk,
                        PresetBankCommands& bankCommands, juce::ChangeBroadcaster& changesToRing)
    : model (modelToEdit)
    , knownPlugins (knownPluginsToChoose)
    , windows (windowsToShow)
    , connections (connectionsToAsk)
    , banks (bankCommands)
    , changes (changesToRing)
{
}

bool CommandBus::handleMessage (const juce::Message& message)
{
    if (const auto* add = dynamic_cast<const AddPlugin*> (&message))
        replaceCurrentPlugin (add->itemId);
    else if (const auto* load = dynamic_cast<const LoadNewPresetBank*> (&message))
        banks.loadPresetBank (load->bank, load->file, load->mended);
    else if (dynamic_cast<const ShowSaveFileDialog*> (&message) != nullptr)
        banks.saveCurrentPresetBankAs();
    else if (dynamic_cast<const ShowPluginWindow*> (&message) != nullptr)
        windows.showCurrent();
    else if (const auto* recenter = dynamic_cast<const RecenterYuvo*> (&message))
        connections.recenter (recenter->address);
    else if (const auto* identify = dynamic_cast<const IdentifyYuvo*> (&message))
        connections.identify (identify->address);
    else
        return false;
    return true;
}

void CommandBus::replaceCurrentPlugin (int menuItemId)
{
    // A menu built before the list changed can name an entry that is gone; the preset keeps its
    // plug-in then.
    const auto types = knownPlugins.getTypes();
    const auto chosen =
        menuItemId >= 1 ? juce::KnownPluginList::getIndexChosenByMenu (types, menuItemId) : -1;
    if (menuItemId >= 1 && chosen < 0)
    {
        logMessage ("No known plug-in for menu item {}; the preset keeps its plug-in", menuItemId);
        return;
    }

    auto preset = model.getCurrentPreset();
    if (!preset.hasType (IDs::PRESET))
        return;

    // The plug-in that plays already, with its sound and the mappings' targets, stays as it is.
    const auto current = preset.getChildWithName (IDs::PLUGIN);
    if (current.isValid() ? findKnownPlugin (types, current) == chosen && chosen >= 0 : chosen < 0)
        return;

    // One undoable step: the old plug-in leaves with its state, which an undo gives back to it, and the
    // mappings lose their targets; the processor makes the new plug-in when its node arrives.
    model.getUndoManager().beginNewTransaction();
    preset.removeChild (current, &model.getUndoManager());
    if (chosen >= 0)
    {
        const auto& description = types.getReference (chosen);
        preset.addChild (juce::ValueTree (IDs::PLUGIN, {{IDs::id, description.createIdentifierString()},
                                                        {IDs::name, description.name},
                                                        {IDs::version, description.version}}),
                         0, &model.getUndoManager());
    }
    model.getUndoManager().beginNewTransaction();

    if (chosen < 0)
        changes.sendChangeMessage();
}
