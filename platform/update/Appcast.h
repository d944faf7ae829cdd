#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <variant>
#include <vector>

namespace update
{
struct AppcastItem
{
    juce::String version;
    // Where the user can fetch it: the item's link, else its enclosure; empty unless http or https.
    juce::String address;
};

// The items of an RSS appcast, given its document element, that carry a version (the enclosure's
// version attribute, else the item's version element, whatever their namespace prefix), or a text
// saying why it is none.
std::variant<std::vector<AppcastItem>, juce::String> readAppcast (const juce::XmlElement& root);

// Compares dotted version numbers part by part, a missing part counting as 0: negative when `a` is
// older than `b`, 0 when equal, positive when newer.
int compareVersions (const juce::String& a, const juce::String& b);

// The newest item newer than `installed`, if any.
std::optional<AppcastItem> findNewestNewer (const std::vector<AppcastItem>& items,
                                            const juce::String& installed);
} // namespace update
