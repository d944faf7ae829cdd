#include "core/TextFileCheck.h"

#include "core/Utf8Check.h"
#include "core/XmlPreCheck.h"

#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

bool isRegularFile (const juce::File& file)
{
    struct stat status
    {
    };
    return ::stat (file.getFullPathName().toRawUTF8(), &status) == 0 && S_ISREG (status.st_mode);
}

std::optional<juce::String> readText (const juce::File& file)
{
    // A pipe would keep the reader waiting for a writer that never comes.
    juce::MemoryBlock bytes;
    if (!isRegularFile (file) || !file.loadFileAsData (bytes))
        return std::nullopt;

    return wellFormedTextFromOutside (static_cast<const char*> (bytes.getData()), bytes.getSize());
}

// An element, at any depth, that holds text beside other elements. Walked without recursion: the
// depth is the file's to choose.
bool holdsMixedContent (const juce::XmlElement& root)
{
    std::vector<const juce::XmlElement*> pending{&root};
    while (!pending.empty())
    {
        const auto* element = pending.back();
        pending.pop_back();

        auto hasText = false;
        auto hasElements = false;
        for (const auto* child : element->getChildIterator())
        {
            if (child->isTextElement())
            {
                hasText = true;
            }
            else
            {
                hasElements = true;
                pending.push_back (child);
            }
        }

        if (hasText && hasElements)
            return true;
    }
    return false;
}

// What the framework's writer makes of one setting: a "val" attribute, or one element that holds the
// setting's XML; the value text is parsed again at every save.
bool isValueAsWritten (const juce::XmlElement& value)
{
    const auto numChildren = value.getNumChildElements();
    if (numChildren > 1 || (numChildren == 1 && value.getFirstChildElement()->isTextElement()))
        return false;

    // Text that does not start with an element is never read beyond its first character: a path or
    // a name with "<?" or "&#x" in it is plain text to the framework too.
    const auto text = value.getStringAttribute ("val");
    if (!text.trimStart().startsWithChar ('<'))
        return true;

    const auto asXml = parseXmlFromOutside (text);
    return asXml != nullptr && !holdsMixedContent (*asXml);
}

bool hasOnlyValueAttributes (const juce::XmlElement& value)
{
    for (int i = 0; i < value.getNumAttributes(); ++i)
        if (const auto name = value.getAttributeName (i); name != "name" && name != "val")
            return false;
    return true;
}

bool isSettingsFileAsWritten (const juce::String& text)
{
    if (text.trim().isEmpty())
        return true;

    const auto document = parseXmlFromOutside (text);
    if (document == nullptr || !document->hasTagName ("PROPERTIES") || holdsMixedContent (*document))
        return false;

    // A damaged tag or name would drop its setting without a word, and the next save would lose it.
    for (const auto* value : document->getChildIterator())
        if (!value->hasTagName ("VALUE") || !value->hasAttribute ("name") ||
            !hasOnlyValueAttributes (*value) || !isValueAsWritten (*value))
            return false;

    return true;
}

SetAsideFile setAside (const juce::File& file)
{
    const auto aside =
        file.getSiblingFile (file.getFileNameWithoutExtension() + "-unreadable" + file.getFileExtension())
            .getNonexistentSibling();
    return {file, file.moveFileTo (aside) ? aside : juce::File()};
}
} // namespace

juce::String SetAsideFile::describe() const
{
    if (keptIn == juce::File())
        return "The file " + file.getFullPathName() +
               " is not well-formed text or XML, nor could it be set aside";

    return "The file " + file.getFullPathName() + " is not well-formed text or XML; it is kept in " +
           keptIn.getFullPathName() + " and not read";
}

std::optional<juce::String> findUnusableSettingsFile (const juce::File& file)
{
    const auto path = file.getFullPathName().toStdString();
    struct stat status
    {
    };
    if (::stat (path.c_str(), &status) != 0)
        return std::nullopt;
    if (!S_ISREG (status.st_mode))
        return juce::String (S_ISDIR (status.st_mode) ? "is a folder, not a file" : "is not a regular file");
    if (::access (path.c_str(), R_OK) != 0)
        return juce::String ("cannot be read: permission denied");
    return std::nullopt;
}

std::optional<SetAsideFile> setAsideMalformedSettingsFile (const juce::File& file)
{
    if (!file.existsAsFile() || findUnusableSettingsFile (file).has_value())
        return std::nullopt;

    const auto text = readText (file);
    if (text.has_value() && isSettingsFileAsWritten (*text))
        return std::nullopt;

    return setAside (file);
}

std::optional<juce::String> readWellFormedTextFile (const juce::File& file)
{
    return readText (file);
}

std::optional<MendedXmlText> readXmlFileMendingValues (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (!isRegularFile (file) || !file.loadFileAsData (bytes))
        return std::nullopt;
    return mendXmlAttributeValues ({static_cast<const std::uint8_t*> (bytes.getData()), bytes.getSize()});
}

std::unique_ptr<juce::XmlElement> parseXmlFromOutside (const juce::String& text)
{
    if (!isXmlFitToParse (text))
        return nullptr;
    return juce::parseXML (text);
}

std::unique_ptr<juce::XmlElement> parseXmlBytesFromOutside (const juce::MemoryBlock& bytes)
{
    const auto text = wellFormedTextFromOutside (static_cast<const char*> (bytes.getData()), bytes.getSize());
    return text.has_value() ? parseXmlFromOutside (*text) : nullptr;
}

std::unique_ptr<juce::XmlElement> readXmlSetting (const juce::PropertySet& settings, const juce::String& key)
{
    return parseXmlFromOutside (settings.getValue (key));
}
