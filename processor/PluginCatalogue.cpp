#include "processor/PluginCatalogue.h"

#include "core/IdentifiersBluetooth.h"
#include "core/IdentifiersModel.h"
#include "core/Log.h"
#include "core/TextFileCheck.h"
#include "processor/BuiltInInstruments.h"
#include "processor/KestrovaAudioProcessor.h"
#include "processor/PresetBank.h"

PluginCatalogue::PluginCatalogue (KestrovaAudioProcessor& processor)
    : owner (processor)
{
}

void PluginCatalogue::addFormats()
{
    if (owner.program.getServices().addDefaultPluginFormats)
        owner.plugins.getFormats().addDefaultFormats();
    if (owner.program.getServices().addPluginFormats != nullptr)
        owner.program.getServices().addPluginFormats (owner.plugins.getFormats());
}

void PluginCatalogue::loadKnownPlugins()
{
    getBuiltInInstrumentTypes (owner.plugins.getInternalTypes());

    if (auto savedList = readXmlSetting (owner.settings.getFile(), "pluginList"))
        owner.plugins.getKnownPlugins().recreateFromXml (*savedList);
    else
        logMessage ("savedPluginList not found");

    for (const auto* type : owner.plugins.getInternalTypes())
        owner.plugins.getKnownPlugins().addType (*type);
    owner.plugins.getKnownPlugins().addChangeListener (&owner);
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
    return plugin.isValid() ? findKnownPlugin (types, plugin[IDs::id].toString()) : -1;
}

std::optional<juce::PluginDescription>
PluginCatalogue::getPluginDescription (const juce::ValueTree& pluginNode) const
{
    const auto types = owner.plugins.getKnownPlugins().getTypes();
    const auto index = findKnownPlugin (types, pluginNode);
    return index >= 0 ? std::optional (types.getReference (index)) : std::nullopt;
}

bool PluginCatalogue::hasFormatFor (const juce::PluginDescription& description) const
{
    for (auto* format : owner.plugins.getFormats().getFormats())
        if (format->getName() == description.pluginFormatName)
            return true;
    return false;
}

void PluginCatalogue::knownPluginsChanged()
{
    const auto isKnown = [this] (const juce::String& identifier)
    { return findKnownPlugin (owner.plugins.getKnownPlugins().getTypes(), identifier) >= 0; };

    for (const auto* type : owner.plugins.getInternalTypes())
        if (!isKnown (type->createIdentifierString()))
            owner.plugins.getKnownPlugins().addType (*type);

    // A plug-in that left the list keeps its preset data: the PLUGIN node and the mappings' bindings
    // stay, so that the preset plays again once the plug-in is back; it is only marked missing.
    for (auto preset : owner.model.getState().getChildWithName (IDs::PRESET_BANK))
    {
        auto plugin = preset.getChildWithName (IDs::PLUGIN);
        if (!plugin.isValid())
            continue;

        if (!isKnown (plugin[IDs::id].toString()))
            plugin.setProperty (pluginMissing, true, nullptr);
        else
            plugin.removeProperty (pluginMissing, nullptr);
    }

    if (auto xml = owner.plugins.getKnownPlugins().createXml())
    {
        owner.settings.getFile().setValue ("pluginList", xml.get());
        owner.settings.save();
    }
}
