#include "core/SettingsFileSaving.h"

#include "core/FileReplacement.h"
#include "core/TextFileCheck.h"

juce::Result saveSettingsIfNeeded (juce::PropertiesFile& settings)
{
    const juce::ScopedLock lock (settings.getLock());
    if (!settings.needsToBeSaved())
        return juce::Result::ok();

    const auto written =
        writeSettingsFile (settings.getFile(), settingsFileText (settings.getAllProperties()));
    if (written.wasOk())
        settings.setNeedsToBeSaved (false);
    return written;
}

juce::String settingsFileText (const juce::StringPairArray& properties)
{
    // The framework's layout: one VALUE per key, a value that is XML as its element.
    juce::XmlElement document ("PROPERTIES");
    for (int i = 0; i < properties.size(); ++i)
    {
        auto* value = document.createNewChildElement ("VALUE");
        value->setAttribute ("name", properties.getAllKeys()[i]);
        if (auto asXml = parseXmlFromOutside (properties.getAllValues()[i]))
            value->addChildElement (asXml.release());
        else
            value->setAttribute ("val", properties.getAllValues()[i]);
    }
    return document.toString();
}

juce::Result writeSettingsFile (const juce::File& file, const juce::String& text)
{
    if (!file.getParentDirectory().createDirectory())
        return juce::Result::fail ("the folder " + file.getParentDirectory().getFullPathName() +
                                   " could not be created");
    return replaceFile (file, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

juce::PropertiesFile::Options settingsOptionsSavedHere (juce::PropertiesFile::Options options)
{
    options.doNotSave = true;
    return options;
}
