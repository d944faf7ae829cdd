#include "core/ModelViews.h"
#include "core/IdentifiersBluetooth.h"
#include "core/IdentifiersModel.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
juce::ValueTree mappingWith (const juce::Identifier& property, const juce::var& value)
{
    return juce::ValueTree (IDs::MAPPING, {{property, value}});
}
} // namespace

// Flags from a bank file or a saved state are read as the framework reads them, but a long run of
// digits must not overflow on the way.
TEST (ModelViews, FlagsReadFromAnyValue)
{
    const struct
    {
        juce::var value;
        bool expected;
    } cases[] = {
        {{}, false},
        {true, true},
        {false, false},
        {1, true},
        {0, false},
        {0.5, true},
        {"1", true},
        {"0", false},
        {" true ", true},
        {"YES", true},
        {"no", false},
        {"", false},
        {"-000", false},
        // 2^32: the framework's conversion wraps it round to 0.
        {"4294967296", true},
        {"99999999999999999999999999", true},
        {"00000000000000000000000000", false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value.toString());
        EXPECT_EQ (model::Mapping (mappingWith (IDs::mute, c.value)).mute(), c.expected);
    }
}

TEST (ModelViews, NumbersOutOfRangeOrUnreadableReadAsNothing)
{
    EXPECT_FALSE (model::Mapping (juce::ValueTree (IDs::MAPPING)).parameterIndex());
    EXPECT_FALSE (model::Mapping (mappingWith (IDs::parameter_id, -3)).parameterIndex());
    EXPECT_FALSE (model::Mapping (mappingWith (IDs::parameter_id, 1e300)).parameterIndex());
    EXPECT_FALSE (model::Mapping (mappingWith (IDs::parameter_id, "none")).parameterIndex());
    EXPECT_EQ (model::Mapping (mappingWith (IDs::parameter_id, "7")).parameterIndex(), 7);

    EXPECT_EQ (model::Mapping (mappingWith (IDs::type, 1e300)).type(), 0);
    EXPECT_EQ (model::Mapping (mappingWith (IDs::display_norm_t, 1e300)).displayValue(), 0.0f);
    EXPECT_EQ (model::Mapping (mappingWith (IDs::center_value, "1e99999")).centerValue(), 0.0);
    EXPECT_EQ (model::Mapping (mappingWith (IDs::center_value, " 0.25")).centerValue(), 0.25);
    EXPECT_EQ (model::Mapping (mappingWith (IDs::center_value, std::numeric_limits<double>::quiet_NaN()))
                   .centerValue(),
               0.0);

    for (const auto& [channel, expected] : {std::pair<juce::var, std::optional<int>>{{}, std::nullopt},
                                            {-1, std::nullopt},
                                            {16, std::nullopt},
                                            {0, 0},
                                            {"15", 15}})
    {
        SCOPED_TRACE (channel.toString());
        EXPECT_EQ (
            model::Preset (juce::ValueTree (IDs::PRESET, {{IDs::midi_channel, channel}})).midiChannel(),
            expected);
    }

    const juce::ValueTree root (IDs::KESTROVA);
    EXPECT_FALSE (model::Root (root).bluetoothStatus());
    EXPECT_EQ (
        model::Root (root.createCopy().setProperty (IDs::bluetooth_status, 2, nullptr)).bluetoothStatus(), 2);
}

TEST (ModelViews, ViewsReadTheNodeAsItIsNow)
{
    juce::ValueTree device (IDs::BLUETOOTH_DEVICE);
    const model::BluetoothDevice view (device);
    EXPECT_FALSE (view.autoconnect());

    device.setProperty (IDs::autoconnect, true, nullptr);
    // A stamp taken after the millisecond counter passed half its range was stored as a negative int.
    device.setProperty (IDs::last_seen, -1, nullptr);
    EXPECT_TRUE (view.autoconnect());
    EXPECT_EQ (view.lastSeen(), std::numeric_limits<std::uint32_t>::max());
}

TEST (ModelViews, PluginStateIsOnlyGivenWhenItDecodes)
{
    juce::MemoryBlock block ("abc", 3);
    juce::ValueTree plugin (IDs::PLUGIN);
    EXPECT_FALSE (model::Plugin (plugin).hasSavedState());

    plugin.setProperty (IDs::state, block.toBase64Encoding(), nullptr);
    EXPECT_EQ (model::Plugin (plugin).savedState(), block);

    plugin.setProperty (IDs::state, "999999999.abc", nullptr);
    EXPECT_TRUE (model::Plugin (plugin).hasSavedState());
    EXPECT_FALSE (model::Plugin (plugin).savedState());
}
