#include "core/NumberText.h"
#include "core/TextFileCheck.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
juce::File settingsFile()
{
    static const auto file = juce::File::createTempFile (".settings");
    return file;
}
} // namespace

// A settings file as it lies on disk: the check the program runs before the framework reads it, then
// everything the framework and the program do with a file that passed: load it, read each value as
// a number, a flag and an XML value, change one and save it, and load what was saved.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto file = settingsFile();
    file.getSiblingFile (file.getFileNameWithoutExtension() + "-unreadable.settings").deleteFile();
    if (!file.replaceWithData (data, size))
        std::abort();

    if (setAsideMalformedSettingsFile (file).has_value())
    {
        // What was refused is kept, never read.
        if (file.exists())
            std::abort();
        return 0;
    }

    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = -1;
    {
        juce::PropertiesFile settings (file, options);
        const auto& all = settings.getAllProperties();
        for (const auto& key : all.getAllKeys())
        {
            readInt (settings.getValue (key), -100);
            settings.getBoolValue (key, false);
            readXmlSetting (settings, key);
        }

        settings.setValue ("windowX", 12);
        if (!settings.saveIfNeeded())
            std::abort();
    }

    juce::PropertiesFile reread (file, options);
    if (!reread.containsKey ("windowX"))
        std::abort();
    return 0;
}
