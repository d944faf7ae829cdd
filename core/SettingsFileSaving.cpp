#include "core/SettingsFileSaving.h"

#include "core/FileReplacement.h"
#include "core/TextFileCheck.h"

#include <cstdint>
#include <string>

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

juce::String memoryBlockText (const juce::MemoryBlock& block)
{
    // The framework's alphabet and bit order: the lowest bits of the first byte first, the last character
    // filled with zero bits.
    static constexpr char alphabet[] = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    constexpr std::size_t bytesPerGroup = 3, charactersPerGroup = 4, bitsPerCharacter = 6;

    const auto* bytes = static_cast<const std::uint8_t*> (block.getData());
    const auto size = block.getSize();
    const auto numCharacters = (size * 8 + bitsPerCharacter - 1) / bitsPerCharacter;

    std::string text = std::to_string (size) + ".";
    auto written = text.size();
    text.resize (written + numCharacters);
    const auto end = text.size();
    for (std::size_t at = 0; at < size; at += bytesPerGroup)
    {
        std::uint32_t bits = 0;
        for (std::size_t i = 0; i < bytesPerGroup && at + i < size; ++i)
            bits |= static_cast<std::uint32_t> (bytes[at + i]) << (8 * i);
        for (std::size_t i = 0; i < charactersPerGroup && written < end; ++i, ++written)
            text[written] = alphabet[(bits >> (bitsPerCharacter * i)) & 63];
    }
    return {text.data(), text.size()};
}

juce::PropertiesFile::Options settingsOptionsSavedHere (juce::PropertiesFile::Options options)
{
    options.doNotSave = true;
    return options;
}
