#include "core/TextFileCheck.h"

#include "core/Utf8Check.h"

juce::String setAsideMalformedTextFile (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (!file.existsAsFile() || !file.loadFileAsData (bytes) ||
        isWellFormedUtf8 (static_cast<const char*> (bytes.getData()), bytes.getSize()))
        return {};

    const auto aside =
        file.getSiblingFile (file.getFileNameWithoutExtension() + "-unreadable" + file.getFileExtension())
            .getNonexistentSibling();
    if (file.moveFileTo (aside))
        return "The file " + file.getFullPathName() + " is not well-formed text; it is kept in " +
               aside.getFullPathName() + " and not read";

    return "The file " + file.getFullPathName() + " is not well-formed text, nor could it be set aside";
}

std::optional<juce::String> readWellFormedTextFile (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (!file.existsAsFile() || !file.loadFileAsData (bytes))
        return std::nullopt;

    return wellFormedTextFromOutside (static_cast<const char*> (bytes.getData()), bytes.getSize());
}
