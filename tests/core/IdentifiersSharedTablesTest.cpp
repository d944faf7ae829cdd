#include "core/SharedTables.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
// An icon is usable when its text parses as an SVG document.
bool isSvg (const char* text)
{
    if (text == nullptr)
        return false;
    const auto xml = juce::XmlDocument::parse (juce::String::fromUTF8 (text));
    return xml != nullptr && xml->hasTagName ("svg");
}

template <typename Key, typename Value>
std::set<int> keysOf (const std::map<Key, Value>& table)
{
    std::set<int> keys;
    for (const auto& [key, value] : table)
        keys.insert (key);
    return keys;
}
} // namespace

TEST (SharedTables, KindTablesCoverExactlyTheirKinds)
{
    const std::set<int> allKinds{16, 17, 18, 19, 20, 21};
    EXPECT_EQ (keysOf (mappingTypeNames), allKinds);
    EXPECT_EQ (keysOf (mappingTypeIcons), allKinds);
    EXPECT_EQ (keysOf (mappingDirectionIcons), (std::set<int>{16, 17, 18, 19}));
    EXPECT_EQ (keysOf (buttonIcons), (std::set<int>{0, 1, 2}));
    EXPECT_EQ (mappingDirectionIcons.count (Tap), 0u);
    EXPECT_EQ (buttonIcons.count (3), 0u);
}

TEST (SharedTables, KindNamesInKindOrder)
{
    juce::StringArray names;
    for (const auto& [kind, name] : mappingTypeNames)
        names.add (name);
    EXPECT_EQ (names.joinIntoString (","), "Tilt,Pan,Roll,Vibrato,Tap,Click");
    EXPECT_EQ (mappingTypeNames.at (MappingType::Vibrato), "Vibrato");
}

TEST (SharedTables, EveryIconIsAnEmbeddedSvg)
{
    for (const auto& [kind, icon] : mappingTypeIcons)
        EXPECT_TRUE (isSvg (icon)) << "kind " << kind;
    for (const auto& [kind, icon] : mappingDirectionIcons)
        EXPECT_TRUE (isSvg (icon)) << "direction of kind " << kind;
    for (const auto& [button, icon] : buttonIcons)
        EXPECT_TRUE (isSvg (icon)) << "button " << int (button);
    for (const auto* icon : slotLetterIcons)
        EXPECT_TRUE (isSvg (icon));

    EXPECT_STREQ (buttonIcons.at (1), mappingTypeIcons.at (Click))
        << "the middle button shows the click icon";
    EXPECT_STRNE (slotLetterIcons[0], slotLetterIcons[1]);
}
