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
    , propertiesSaveReport (processor.services.alertUser)
{
}

void PluginCatalogue::addFormats()
{
    if (owner.services.addDefaultPluginFormats)
        owner.formatManager.addDefaultFormats();
    if (owner.services.addPluginFormats != nullptr)
        owner.services.addPluginFormats (owner.formatManager);
}

void PluginCatalogue::openPropertiesFile()
{
    owner.propertiesOptions.applicationName = "Kestrova";
    owner.propertiesOptions.filenameSuffix = "";
    // Named here rather than by the options, whose file on this platform would lie in the home folder
    // and carry a trailing full stop.
    const auto file = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                          .getChildFile ("Kestrova")
                          .getChildFile ("Kestrova");
    if (const auto setAside = setAsideMalformedSettingsFile (file))
    {
        logMessage (setAside->describe());
        owner.startUpNotices.push_back (describeSetAside (
            "The plug-in settings file " + file.getFullPathName(),
            "the list of scanned plug-ins starts empty and \"Save\" asks where to save the preset bank",
            setAside->keptIn));
    }
    owner.properties = std::make_unique<juce::PropertiesFile> (file, owner.propertiesOptions);
}

void PluginCatalogue::loadKnownPlugins()
{
    getBuiltInInstrumentTypes (owner.internalTypes);

    if (auto savedList = readXmlSetting (*owner.properties, "pluginList"))
        owner.knownPluginList.recreateFromXml (*savedList);
    else
        logMessage ("savedPluginList not found");

    for (const auto* type : owner.internalTypes)
        owner.knownPluginList.addType (*type);
    owner.knownPluginList.addChangeListener (&owner);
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
    const auto types = owner.knownPluginList.getTypes();
    const auto index = findKnownPlugin (types, pluginNode);
    return index >= 0 ? std::optional (types.getReference (index)) : std::nullopt;
}

bool PluginCatalogue::hasFormatFor (const juce::PluginDescription& description) const
{
    for (auto* format : owner.formatManager.getFormats())
        if (format->getName() == description.pluginFormatName)
            return true;
    return false;
}

void PluginCatalogue::knownPluginsChanged()
{
    const auto isKnown = [this] (const juce::String& identifier)
    { return findKnownPlugin (owner.knownPluginList.getTypes(), identifier) >= 0; };

    for (const auto* type : owner.internalTypes)
        if (!isKnown (type->createIdentifierString()))
            owner.knownPluginList.addType (*type);

    // A plug-in that left the list keeps its preset data: the PLUGIN node and the mappings' bindings
    // stay, so that the preset plays again once the plug-in is back; it is only marked missing.
    for (auto preset : owner.state.getChildWithName (IDs::PRESET_BANK))
    {
        auto plugin = preset.getChildWithName (IDs::PLUGIN);
        if (!plugin.isValid())
            continue;

        if (!isKnown (plugin[IDs::id].toString()))
            plugin.setProperty (pluginMissing, true, nullptr);
        else
            plugin.removeProperty (pluginMissing, nullptr);
    }

    if (auto xml = owner.knownPluginList.createXml())
    {
        owner.properties->setValue ("pluginList", xml.get());
        saveProperties();
    }
}

bool PluginCatalogue::saveProperties()
{
    return propertiesSaveReport.check (owner.properties->saveIfNeeded(), owner.properties->getFile());
}
