#include "platform/update/Appcast.h"

namespace update
{
namespace
{
    bool hasLocalName (const juce::String& qualifiedName, const juce::String& localName)
    {
        return qualifiedName == localName || qualifiedName.endsWith (":" + localName);
    }

    juce::String versionAttribute (const juce::XmlElement& enclosure)
    {
        for (int i = 0; i < enclosure.getNumAttributes(); ++i)
            if (hasLocalName (enclosure.getAttributeName (i), "version"))
                return enclosure.getAttributeValue (i).trim();
        return {};
    }

    juce::String childText (const juce::XmlElement& item, const juce::String& localName)
    {
        for (auto* child : item.getChildIterator())
            if (hasLocalName (child->getTagName(), localName))
                return child->getAllSubText().trim();
        return {};
    }

    // The address ends up in the browser, so a feed may only point at web pages.
    juce::String webAddressOrEmpty (const juce::String& address)
    {
        return address.startsWithIgnoreCase ("https://") || address.startsWithIgnoreCase ("http://")
                   ? address
                   : juce::String();
    }

    AppcastItem readItem (const juce::XmlElement& item)
    {
        const auto* enclosure = item.getChildByName ("enclosure");

        AppcastItem result;
        result.version = enclosure != nullptr ? versionAttribute (*enclosure) : juce::String();
        if (result.version.isEmpty())
            result.version = childText (item, "version");

        result.address = webAddressOrEmpty (childText (item, "link"));
        if (result.address.isEmpty() && enclosure != nullptr)
            result.address = webAddressOrEmpty (enclosure->getStringAttribute ("url").trim());
        return result;
    }
} // namespace

std::variant<std::vector<AppcastItem>, juce::String> readAppcast (const juce::XmlElement& root)
{
    const auto* channel = root.hasTagName ("rss") ? root.getChildByName ("channel") : nullptr;
    if (channel == nullptr)
        return juce::String ("the feed is not an RSS appcast");

    std::vector<AppcastItem> items;
    for (auto* item : channel->getChildWithTagNameIterator ("item"))
        if (auto parsed = readItem (*item); parsed.version.isNotEmpty())
            items.push_back (std::move (parsed));
    return items;
}

int compareVersions (const juce::String& a, const juce::String& b)
{
    const auto partsA = juce::StringArray::fromTokens (a, ".", "");
    const auto partsB = juce::StringArray::fromTokens (b, ".", "");

    for (int i = 0; i < juce::jmax (partsA.size(), partsB.size()); ++i)
    {
        const auto numberA = partsA[i].getLargeIntValue();
        const auto numberB = partsB[i].getLargeIntValue();
        if (numberA != numberB)
            return numberA < numberB ? -1 : 1;
    }
    return 0;
}

std::optional<AppcastItem> findNewestNewer (const std::vector<AppcastItem>& items,
                                            const juce::String& installed)
{
    std::optional<AppcastItem> newest;
    for (const auto& item : items)
        if (compareVersions (item.version, newest ? newest->version : installed) > 0)
            newest = item;
    return newest;
}
} // namespace update
