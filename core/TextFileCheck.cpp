#include "core/TextFileCheck.h"

#include "core/Utf8Check.h"

namespace
{
bool holdsInnerProcessingInstruction (const juce::String& text)
{
    auto body = text.trimStart();
    if (body.startsWith ("<?xml"))
        body = body.fromFirstOccurrenceOf ("?>", false, false);
    return body.contains ("<?");
}
} // namespace

juce::String setAsideMalformedTextFile (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (!file.existsAsFile() || !file.loadFileAsData (bytes))
        return {};

    // The framework reads this file itself, so what its reader cannot take is set aside here.
    const auto text = wellFormedTextFromOutside (static_cast<const char*> (bytes.getData()), bytes.getSize());
    if (text.has_value() && !holdsInnerProcessingInstruction (*text))
        return {};

    const auto aside =
        file.getSiblingFile (file.getFileNameWithoutExtension() + "-unreadable" + file.getFileExtension())
            .getNonexistentSibling();
    if (file.moveFileTo (aside))
        return "The file " + file.getFullPathName() + " is not well-formed text or XML; it is kept in " +
               aside.getFullPathName() + " and not read";

    return "The file " + file.getFullPathName() +
           " is not well-formed text or XML, nor could it be set aside";
}

std::optional<juce::String> readWellFormedTextFile (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (!file.existsAsFile() || !file.loadFileAsData (bytes))
        return std::nullopt;

    return wellFormedTextFromOutside (static_cast<const char*> (bytes.getData()), bytes.getSize());
}

std::unique_ptr<juce::XmlElement> parseXmlFromOutside (const juce::String& text)
{
    if (holdsInnerProcessingInstruction (text))
        return nullptr;
    return juce::parseXML (text);
}
