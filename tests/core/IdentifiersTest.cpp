#include "core/IdentifiersAnalytics.h"
#include "core/IdentifiersBluetooth.h"
#include "core/IdentifiersFirmware.h"
#include "core/IdentifiersInstruments.h"
#include "core/IdentifiersModel.h"

#include <gtest/gtest.h>
#include <juce_data_structures/juce_data_structures.h>

#include <vector>

std::vector<juce::Identifier> identifiersFromOtherUnit();

namespace
{
struct StoredName
{
    const juce::Identifier& id;
    const char* text;
};
} // namespace

// Saved states, preset-bank files and the settings file are keyed by these texts: a changed letter
// would lose what users saved with an earlier version.
TEST (Identifiers, StoredNamesMatchTheirTextsExactly)
{
    const StoredName stored[] = {
        {IDs::windowX, "windowX"},
        {IDs::windowY, "windowY"},
        {IDs::windowW, "windowW"},
        {IDs::windowH, "windowH"},
        {IDs::alwaysOnTop, "alwaysOnTop"},
        {IDs::audioSetup, "audioSetup"},
        {IDs::shouldMuteInput, "shouldMuteInput"},
        {IDs::filterState, "filterState"},
        {IDs::KESTROVA, "KESTROVA"},
        {IDs::PRESET_BANK, "PRESET_BANK"},
        {IDs::PRESET, "PRESET"},
        {IDs::PLUGIN, "PLUGIN"},
        {IDs::MAPPING, "MAPPING"},
        {IDs::DEVICES, "DEVICES"},
        {IDs::EMPTY_SLOT, "EMPTY_SLOT"},
        {IDs::AVAILABLE_DEVICES, "AVAILABLE_DEVICES"},
        {IDs::YUVO, "YUVO"},
        {IDs::YUVOFRONT, "YUVOFRONT"},
        {IDs::BUTTON, "BUTTON"},
        {IDs::BLUETOOTH_DEVICES, "BLUETOOTH_DEVICES"},
        {IDs::BLUETOOTH_DEVICE, "BLUETOOTH_DEVICE"},
        {IDs::STANDALONE, "STANDALONE"},
        {IDs::custom_preset_name, "custom_preset_name"},
        {IDs::display_norm_t, "display_norm_t"},
        {IDs::modSpeed, "modSpeed"},
        {IDs::modDepth, "modDepth"},
        {IDs::drum_select_1, "drum_select_1"},
    };
    for (const auto& name : stored)
        EXPECT_EQ (name.id.toString(), juce::String (name.text));
}

TEST (Identifiers, CopiesFromAnotherSourceFileAreEqual)
{
    const auto other = identifiersFromOtherUnit();
    ASSERT_EQ (other.size(), 3u);
    EXPECT_EQ (other[0], IDs::MAPPING);
    EXPECT_EQ (other[1], IDs::windowX);
    EXPECT_EQ (other[2], IDs::BLUETOOTH_DEVICE);
    EXPECT_NE (other[1], juce::Identifier ("windowx"));
}

// A tree written with the constants reads back by the plain texts a stored file holds.
TEST (Identifiers, TreeWrittenWithConstantsReadsBackByText)
{
    juce::ValueTree bank (IDs::PRESET_BANK);
    bank.appendChild (juce::ValueTree (IDs::PRESET).setProperty (IDs::custom_preset_name, "Lead", nullptr),
                      nullptr);

    const auto reloaded = juce::ValueTree::fromXml (bank.toXmlString());
    ASSERT_TRUE (reloaded.hasType ("PRESET_BANK"));
    EXPECT_EQ (reloaded.getChildWithName ("PRESET").getProperty ("custom_preset_name").toString(), "Lead");
}
