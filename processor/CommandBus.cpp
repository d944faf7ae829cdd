#include "processor/CommandBus.h"

#include "core/IdentifiersModel.h"
#include "core/Log.h"
#include "processor/CommandMessages.h"
#include "processor/KestrovaAudioProcessor.h"
#include "processor/PresetBankCommands.h"

CommandBus::CommandBus (KestrovaAudioProcessor& processor)
    : owner (processor)
{
}

bool CommandBus::handleMessage (const juce::Message& message)
{
    if (const auto* add = dynamic_cast<const AddPlugin*> (&message))
        replaceCurrentPlugin (add->itemId);
    else if (const auto* load = dynamic_cast<const LoadNewPresetBank*> (&message))
        loadPresetBank (owner, load->bank);
    else if (dynamic_cast<const ShowSaveFileDialog*> (&message) != nullptr)
        saveCurrentPresetBankAs (owner);
    else if (dynamic_cast<const ShowPluginWindow*> (&message) != nullptr)
        owner.pluginWindowControl.showCurrent();
    else if (const auto* recenter = dynamic_cast<const RecenterYuvo*> (&message))
        owner.controllerConnections.recenter (recenter->address);
    else if (const auto* identify = dynamic_cast<const IdentifyYuvo*> (&message))
        owner.controllerConnections.identify (identify->address);
    else
        return false;
    return true;
}

void CommandBus::replaceCurrentPlugin (int menuItemId)
{
    // A menu built before the list changed can name an entry that is gone; the preset keeps its
    // plug-in then.
    if (menuItemId >= 1 &&
        juce::KnownPluginList::getIndexChosenByMenu (owner.knownPluginList.getTypes(), menuItemId) < 0)
    {
        logMessage ("No known plug-in for menu item {}; the preset keeps its plug-in", menuItemId);
        return;
    }

    auto preset = owner.getCurrentPreset();
    preset.removeChild (preset.getChildWithName (IDs::PLUGIN), nullptr);

    if (menuItemId < 1)
    {
        owner.sendChangeMessage();
        return;
    }

    owner.addPluginAndPatch (owner.getChosenPluginDescription (menuItemId), preset);
}
