#include "processor/PluginCatalogue.h"

#include "core/IdentifiersBluetooth.h"
#include "core/IdentifiersModel.h"
#include "core/Log.h"
#include "core/ModelViews.h"
#include "core/TextFileCheck.h"
#include "processor/BuiltInInstruments.h"
#include "processor/PluginHost.h"
#include "processor/PresetBank.h"
#include "processor/ProcessorModel.h"
#include "processor/ProcessorServices.h"
#include "processor/ProcessorSettings.h"

PluginCatalogue::PluginCatalogue (PluginHost& pluginHost, ProcessorSettings& processorSettings,
                                  ProcessorModel& processorModel, const ProcessorServices& programServices,
                                  juce::ChangeListener& listChangesListener)
    : plugins (pluginHost)
    , settings (processorSettings)
    , model (processorModel)
    , services (programServices)
    , listChanges (listChangesListener)
{
}

void PluginCatalogue::addFormats()
{
    if (services.addDefaultPluginFormats)
        plugins.getFormats().addDefaultFormats();
    if (services.addPluginFormats != nullptr)
        services.addPluginFormats (plugins.getFormats());
}

void PluginCatalogue::loadKnownPlugins()
{
    getBuiltInInstrumentTypes (plugins.getInternalTypes());

    if (auto savedList = readXmlSetting (settings.getFile(), "pluginList"))
        plugins.getKnownPlugins().recreateFromXml (*savedList);
    else
        logMessage ("savedPluginList not found");

    for (const auto* type : plugins.getInternalTypes())
        plugins.getKnownPlugins().addType (*type);
    plugins.getKnownPlugins().addChangeListener (&listChanges);
}

int findKnownPlugin (const juce::Array<juce::PluginDescription>& types, const juce::String& identifier)
{
    for (int i = 0; i < types.size(); ++i)
        if (types.getReference (i).createIdentifierString() == identifier)
            return i;

    const auto parts = juce::StringArray::fromTokens (identifier, "-", {});
    if (parts.size() == 4 && parts[0] == "Internal")
        for (int i = 0; i < types.size(); ++i)
            if (types.getReference (i).pluginFormatName == "Internal" &&
                types.getReference (i).name == parts[1])
                return i;

    return -1;
}

int findKnownPlugin (const juce::Array<juce::PluginDescription>& types, const juce::ValueTree& plugin)
{
    return plugin.isValid() ? findKnownPlugin (types, model::Plugin (plugin).identifier()) : -1;
}

std::optional<juce::PluginDescription>
PluginCatalogue::getPluginDescription (const juce::ValueTree& pluginNode) const
{
    const auto types = plugins.getKnownPlugins().getTypes();
    const auto index = findKnownPlugin (types, pluginNode);
    return index >= 0 ? std::optional (types.getReference (index)) : std::nullopt;
}

bool PluginCatalogue::hasFormatFor (const juce::PluginDescription& description) const
{
    for (auto* format : plugins.getFormats().getFormats())
        if (format->getName() == description.pluginFormatName)
            return true;
    return false;
}

void PluginCatalogue::knownPluginsChanged()
{
    const auto isKnown = [this] (const juce::String& identifier)
    { return findKnownPlugin (plugins.getKnownPlugins().getTypes(), identifier) >= 0; };

    for (const auto* type : plugins.getInternalTypes())
        if (!isKnown (type->createIdentifierString()))
            plugins.getKnownPlugins().addType (*type);

    // A plug-in that left the list keeps its preset data: the PLUGIN node and the mappings' bindings
    // stay, so that the preset plays again once the plug-in is back; it is only marked missing.
    for (auto preset : model.getState().getChildWithName (IDs::PRESET_BANK))
    {
        auto plugin = preset.getChildWithName (IDs::PLUGIN);
        if (!plugin.isValid())
            continue;

        if (!isKnown (model::Plugin (plugin).identifier()))
            plugin.setProperty (pluginMissing, true, nullptr);
        else
            plugin.removeProperty (pluginMissing, nullptr);
    }

    if (auto xml = plugins.getKnownPlugins().createXml())
    {
        settings.getFile().setValue ("pluginList", xml.get());
        settings.save();
    }
}
