#include "core/DefaultButtonCommands.h"
#include "core/IdentifiersBluetooth.h"
#include "core/IdentifiersModel.h"
#include "core/PresetCodec.h"
#include "core/TreeHelpers.h"
#include "core/YuvoPacking.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <optional>

namespace
{
using Properties = std::vector<std::pair<juce::Identifier, juce::var>>;

juce::ValueTree makeNode (const juce::Identifier& type, const Properties& properties)
{
    juce::ValueTree node (type);
    for (const auto& [name, value] : properties)
        node.setProperty (name, value, nullptr);
    return node;
}

juce::ValueTree mapping (const Properties& properties)
{
    return makeNode (IDs::MAPPING, properties);
}

// Every mapping kind with the properties the controller keeps for it.
struct MappingCase
{
    const char* name;
    Properties properties;
};

const std::vector<MappingCase> mappingCases{
    {"tilt",
     {{IDs::type, 16},
      {IDs::center_value, 0.25},
      {IDs::points, "0.5|0|0.75|0.5|0.75|0.5|1|1"},
      {IDs::curve_type, 1},
      {IDs::aux_midi, "b0 0f 00"}}},
    {"pan",
     {{IDs::type, 17},
      {IDs::center_value, -0.5},
      {IDs::points, "0|0|0.5|0.5|0.5|0.5|1|1"},
      {IDs::curve_type, 3},
      {IDs::aux_midi, "00 00 00"}}},
    {"roll",
     {{IDs::type, 18},
      {IDs::center_value, 0.0},
      {IDs::points, "0.25|0.125|0.5|0.5|0.5|0.5|1|1"},
      {IDs::curve_type, 0},
      {IDs::aux_midi, "e0 00 40"}}},
    {"vibrato",
     {{IDs::type, 19},
      {IDs::sensitivity, 0.5},
      {IDs::points, "0|1|0.5|0.5|0.5|0.5|1|0"},
      {IDs::aux_midi, "b1 01 00"}}},
    {"tap with velocity output",
     {{IDs::type, 20}, {IDs::tap_velocity_output_id, 21}, {IDs::aux_midi, "90 24 7f"}}},
    {"tap", {{IDs::type, 20}, {IDs::aux_midi, "99 26 64"}}},
    {"click",
     {{IDs::type, 21}, {IDs::button_event, "1|6"}, {IDs::click_type, 2}, {IDs::aux_midi, "b0 40 7f"}}},
};

void expectProperties (const juce::ValueTree& node, const Properties& properties)
{
    for (const auto& [name, value] : properties)
    {
        SCOPED_TRACE (name.toString().toStdString());
        ASSERT_TRUE (node.hasProperty (name));

        if (value.isDouble())
            EXPECT_NEAR (static_cast<double> (node[name]), static_cast<double> (value), 1e-6);
        else
            EXPECT_EQ (node[name].toString(), value.toString());
    }
}

template <typename Record, typename Packer, typename Decoder>
Record throughBytes (const Record& record, Packer packer, Decoder decoder)
{
    std::array<std::uint8_t, Yuvo::PackedSize::packetBuffer> buffer{};
    Yuvo::ByteWriter out (buffer);
    EXPECT_TRUE (packer (record, out));

    Yuvo::ByteReader in{gsl::span<const std::uint8_t> (buffer).first (out.written())};
    auto decoded = decoder (in);
    EXPECT_TRUE (decoded.has_value());
    return decoded.value_or (Record{});
}

juce::ValueTree buttons (const std::vector<Properties>& buttonProperties)
{
    juce::ValueTree device (IDs::YUVO);
    for (const auto& properties : buttonProperties)
        device.appendChild (makeNode (IDs::BUTTON, properties), nullptr);
    return device;
}

std::vector<Yuvo::ButtonEvent> events (const Yuvo::ButtonEventSet& set)
{
    return {set.begin(), set.end()};
}
} // namespace

TEST (RecordsCodec, EveryMappingKindSurvivesAStandalonePresetRoundTrip)
{
    juce::ValueTree preset (IDs::PRESET);
    for (const auto& c : mappingCases)
        preset.appendChild (mapping (c.properties), nullptr);

    const auto record = convertPresetToStandalonePreset (preset);
    const auto decoded = throughBytes (record, Yuvo::packPreset, Yuvo::decodeStandalonePreset);
    const auto tree = valueTreeFromStandalonePreset (decoded);

    ASSERT_EQ (tree.getNumChildren(), static_cast<int> (mappingCases.size()));

    for (int i = 0; i < tree.getNumChildren(); ++i)
    {
        SCOPED_TRACE (mappingCases[static_cast<std::size_t> (i)].name);
        const auto child = tree.getChild (i);
        EXPECT_TRUE (child.hasType (IDs::MAPPING));
        EXPECT_EQ (child[IDs::id].toString().length(), 32);
        expectProperties (child, mappingCases[static_cast<std::size_t> (i)].properties);
    }

    EXPECT_FALSE (tree.getChild (5).hasProperty (IDs::tap_velocity_output_id));
}

TEST (RecordsCodec, YuvofrontRoundTripKeepsOutputIdsAndDropsAuxMidi)
{
    auto yuvofront = makeNode (
        IDs::YUVOFRONT,
        {{IDs::active_by_default, true}, {IDs::tap_sensitivity, 0.5}, {IDs::accumulative_movements, true}});

    for (const auto& c : mappingCases)
    {
        auto child = mapping (c.properties);
        child.setProperty (IDs::yuvofront_output_id, 40 + yuvofront.getNumChildren(), nullptr);
        yuvofront.appendChild (child, nullptr);
    }

    const auto record = convertYuvofrontToPreset (yuvofront);
    const auto decoded = throughBytes (record, Yuvo::packYuvofrontPreset, Yuvo::decodeYuvofrontPreset);
    const auto tree = valueTreeFromYuvofrontPreset (decoded);

    EXPECT_TRUE (tree.hasType (IDs::YUVOFRONT));
    expectProperties (
        tree,
        {{IDs::active_by_default, true}, {IDs::tap_sensitivity, 0.5}, {IDs::accumulative_movements, true}});
    ASSERT_EQ (tree.getNumChildren(), static_cast<int> (mappingCases.size()));

    for (int i = 0; i < tree.getNumChildren(); ++i)
    {
        const auto child = tree.getChild (i);
        EXPECT_EQ (static_cast<int> (child[IDs::yuvofront_output_id]), 40 + i);
        EXPECT_FALSE (child.hasProperty (IDs::aux_midi));
        EXPECT_EQ (child[IDs::type], yuvofront.getChild (i)[IDs::type]);
    }
}

TEST (RecordsCodec, StandalonePresetHeaderFromTheTree)
{
    auto preset = makeNode (IDs::PRESET, {{IDs::custom_preset_name, "Bass"},
                                          {IDs::midi_channel, 4},
                                          {IDs::active_by_default, true},
                                          {IDs::accumulative_movements, true},
                                          {IDs::midi_bank_msb, 2},
                                          {IDs::midi_program, 300},
                                          {IDs::tap_sensitivity, 1.0}});

    const auto record = convertPresetToStandalonePreset (preset);
    EXPECT_EQ (record.name.toString(), "Bass");
    EXPECT_EQ (record.midiChannel, 4);
    EXPECT_TRUE (record.activeByDefault);
    EXPECT_EQ (record.bankMsb, Yuvo::OptionalMidiValue (2));
    EXPECT_FALSE (record.bankLsb.has_value());
    EXPECT_EQ (record.program, Yuvo::OptionalMidiValue (300 % 256));
    EXPECT_FLOAT_EQ (record.tap.threshold, 0.05f);

    const auto tree = valueTreeFromStandalonePreset (record);
    EXPECT_TRUE (tree.hasType (IDs::PRESET));
    EXPECT_EQ (tree[IDs::id].toString().length(), 32);
    expectProperties (tree, {{IDs::custom_preset_name, "Bass"},
                             {IDs::midi_channel, 4},
                             {IDs::active_by_default, true},
                             {IDs::accumulative_movements, true},
                             {IDs::midi_bank_msb, 2},
                             {IDs::midi_program, 44},
                             {IDs::tap_sensitivity, 1.0}});
    EXPECT_FALSE (tree.hasProperty (IDs::midi_bank_lsb));
}

TEST (RecordsCodec, StandalonePresetNameFallsBackAndIsCutAtACharacterBoundary)
{
    struct Case
    {
        const char* name;
        std::optional<juce::String> custom;
        juce::String plugin;
        juce::String sent;
    };

    const auto umlauts = juce::String::fromUTF8 ("Fl\xc3\xbcgelhorn S\xc3\xbc\xc3\x9f"); // 18 bytes
    const auto umlautsCut = juce::String::fromUTF8 ("Fl\xc3\xbcgelhorn S\xc3\xbc");      // 16 bytes

    const Case cases[] = {
        {"custom name", "Lead", "Synthyuvo", "Lead"},
        {"plug-in name", std::nullopt, "Drumyuvo", "Drumyuvo"},
        {"neither", std::nullopt, "", "New Preset"},
        // A name the user cleared stays cleared on the controller too.
        {"empty custom name", "", "Drumyuvo", ""},
        {"twenty bytes", "ABCDEFGHIJKLMNOPQRST", "", "ABCDEFGHIJKLMNOP"},
        {"cut inside a character", umlauts, "", umlautsCut},
        {"three-byte character at the edge", juce::String::fromUTF8 ("ABCDEFGHIJKLMN\xe2\x82\xac"), "",
         "ABCDEFGHIJKLMN"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::ValueTree preset (IDs::PRESET);
        if (c.custom.has_value())
            preset.setProperty (IDs::custom_preset_name, *c.custom, nullptr);
        if (c.plugin.isNotEmpty())
            preset.appendChild (makeNode (IDs::PLUGIN, {{IDs::name, c.plugin}}), nullptr);

        const auto record = throughBytes (convertPresetToStandalonePreset (preset), Yuvo::packPreset,
                                          Yuvo::decodeStandalonePreset);
        EXPECT_EQ (valueTreeFromStandalonePreset (record)[IDs::custom_preset_name].toString(), c.sent);
    }
}

TEST (RecordsCodec, NameThatIsNotUtf8IsKeptByteForByte)
{
    Yuvo::NameField field;
    field.bytes[0] = 'A';
    field.bytes[1] = 0xE9;
    EXPECT_EQ (field.toString(), juce::String::charToString ('A') + juce::String::charToString (0xE9));

    // Overlong forms of '>' pass the framework's own check; as a string they overran its copies.
    Yuvo::NameField overlong;
    juce::String expected;
    for (std::size_t i = 0; i + 1 < overlong.bytes.size(); i += 2)
    {
        overlong.bytes[i] = 0xC0;
        overlong.bytes[i + 1] = 0xBE;
        expected << juce::String::charToString (0xC0) << juce::String::charToString (0xBE);
    }
    EXPECT_EQ (overlong.toString().trimStart(), expected);
}

TEST (RecordsCodec, MovementAngleAndAxis)
{
    auto tilt = mapping ({{IDs::type, 16}});
    EXPECT_FLOAT_EQ (std::get<Yuvo::MovementSlot> (convertMappingToSlot (tilt, 16)).angle, -1.5707964f);

    tilt.setProperty (IDs::display_norm_t, 1.0, nullptr);
    EXPECT_FLOAT_EQ (std::get<Yuvo::MovementSlot> (convertMappingToSlot (tilt, 16)).angle, 1.5707963f);

    for (auto [type, axis] : {std::pair{16, 1}, std::pair{17, 2}, std::pair{18, 0}})
        EXPECT_EQ (
            std::get<Yuvo::MovementSlot> (convertMappingToSlot (mapping ({{IDs::type, type}}), 0)).axis,
            axis);

    Yuvo::MovementSlot unknownAxis;
    unknownAxis.axis = 7;
    EXPECT_EQ (static_cast<int> (convertSlotToMapping (unknownAxis)[IDs::type]), -1);

    EXPECT_TRUE (Yuvo::isEmpty (convertMappingToSlot (mapping ({{IDs::type, 22}}), 16)));
    EXPECT_FALSE (convertSlotToMapping (Yuvo::Slot{}).isValid());
}

TEST (RecordsCodec, SensitivitiesMapToThresholdsAndBack)
{
    struct Case
    {
        double sensitivity;
        float tapThreshold;
        float vibratoThreshold;
        double readBack;
    };

    for (const auto& c :
         {Case{0.5, 0.375f, 2.75f, 0.5}, Case{0.0, 0.7f, 5.0f, 0.0}, Case{-1.0, 0.7f, 5.0f, 0.0},
          Case{1.0, 0.05f, 0.5f, 1.0}, Case{3.0, 0.05f, 0.5f, 1.0}})
    {
        SCOPED_TRACE (c.sensitivity);
        const auto tap = makeTapSettings (makeNode (IDs::PRESET, {{IDs::tap_sensitivity, c.sensitivity}}));
        EXPECT_FLOAT_EQ (tap.threshold, c.tapThreshold);
        EXPECT_FLOAT_EQ (tap.first, 0.08f);
        EXPECT_FLOAT_EQ (tap.third, 0.05f);
        EXPECT_NEAR (tapSensitivityFromThreshold (tap.threshold), c.readBack, 1e-6);

        const auto vibrato =
            convertMappingToSlot (mapping ({{IDs::type, 19}, {IDs::sensitivity, c.sensitivity}}), 0);
        EXPECT_FLOAT_EQ (std::get<Yuvo::VibratoSlot> (vibrato).threshold, c.vibratoThreshold);
        EXPECT_NEAR (vibratoSensitivityFromThreshold (c.vibratoThreshold), c.readBack, 1e-6);
    }

    EXPECT_FLOAT_EQ (makeTapSettings (juce::ValueTree (IDs::PRESET)).threshold, 0.7f);
}

TEST (RecordsCodec, MappingsToSlotsByChildPositionNeverPastEight)
{
    juce::ValueTree node (IDs::YUVOFRONT);
    node.appendChild (mapping ({{IDs::type, 20}, {IDs::yuvofront_output_id, 9}}), nullptr);
    node.appendChild (juce::ValueTree (IDs::PLUGIN), nullptr);

    for (int i = 0; i < 10; ++i)
        node.appendChild (mapping ({{IDs::type, 20}}), nullptr);

    const auto slots = convertMappingsToSlots (node);
    EXPECT_EQ (std::get<Yuvo::TapSlot> (slots[0]).outputId, 9);
    EXPECT_TRUE (Yuvo::isEmpty (slots[1]));

    for (std::size_t i = 2; i < slots.size(); ++i)
        EXPECT_TRUE (std::holds_alternative<Yuvo::TapSlot> (slots[i]));
}

TEST (RecordsCodec, PresetSlotsTakeTheDevicesMappingsThroughMuteAndSolo)
{
    struct Case
    {
        const char* name;
        std::vector<Properties> mappings;
        std::vector<int> filledSlots;
    };

    const Case cases[] = {
        {"all addressed", {{}, {}, {}}, {0, 1, 2}},
        {"second soloed", {{}, {{IDs::solo, true}}, {}}, {1}},
        {"two soloed", {{{IDs::solo, true}}, {}, {{IDs::solo, true}}}, {0, 2}},
        {"soloed and muted", {{{IDs::solo, true}, {IDs::mute, true}}, {}}, {0}},
        {"muted", {{{IDs::mute, true}}, {}, {}}, {1, 2}},
        {"other controller", {{{IDs::yuvo_id, 1}}, {}, {}}, {1, 2}},
        {"being mapped", {{}, {{IDs::mapping, true}}, {}}, {}},
        {"midi learn", {{}, {}, {{IDs::midi_learn, true}}}, {}},
        {"ten mappings", std::vector<Properties> (10), {0, 1, 2, 3, 4, 5, 6, 7}},
    };

    const auto device = makeNode (IDs::YUVO, {{IDs::active, true}, {IDs::tap_sensitivity, 1.0}});

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto preset = makeNode (IDs::PRESET, {{IDs::midi_channel, 3}, {IDs::midi_program, 12}});
        preset.appendChild (juce::ValueTree (IDs::PLUGIN), nullptr);

        for (const auto& properties : c.mappings)
        {
            auto child = mapping ({{IDs::type, 21}, {IDs::yuvo_id, 0}, {IDs::button_event, "0|6"}});
            for (const auto& [name, value] : properties)
                child.setProperty (name, value, nullptr);
            preset.appendChild (child, nullptr);
        }

        const auto record = convertPresetToPresetSlots (4, preset, device, 0);
        EXPECT_EQ (record.presetNumber, 4);
        EXPECT_TRUE (record.active);
        EXPECT_EQ (record.midiChannel, 3);
        EXPECT_EQ (record.program, Yuvo::OptionalMidiValue (12));
        EXPECT_FLOAT_EQ (record.tap.threshold, 0.05f);

        std::vector<int> filled;
        for (std::size_t i = 0; i < record.slots.size(); ++i)
        {
            if (Yuvo::isEmpty (record.slots[i]))
                continue;

            filled.push_back (static_cast<int> (i));
            EXPECT_EQ (std::get<Yuvo::ClickSlot> (record.slots[i]).outputId, 16 + i);
        }

        EXPECT_EQ (filled, c.filledSlots);
    }
}

TEST (RecordsCodec, MappingBelowTheDeviceIsAddressedToItWhateverItsYuvoId)
{
    auto device = juce::ValueTree (IDs::YUVO);
    auto bank = juce::ValueTree (IDs::PRESET_BANK);
    auto preset = juce::ValueTree (IDs::PRESET);
    device.appendChild (bank, nullptr);
    bank.appendChild (preset, nullptr);
    preset.appendChild (mapping ({{IDs::type, 20}, {IDs::yuvo_id, 5}}), nullptr);

    EXPECT_FALSE (Yuvo::isEmpty (convertPresetToPresetSlots (0, preset, device, 1).slots[0]));
    EXPECT_TRUE (
        Yuvo::isEmpty (convertPresetToPresetSlots (0, preset, juce::ValueTree (IDs::YUVO), 1).slots[0]));
}

TEST (RecordsCodec, ButtonsEncodeToCommandSetsAndDecodeBack)
{
    using Events = std::vector<Yuvo::ButtonEvent>;

    struct Case
    {
        const char* name;
        Properties button;
        std::vector<std::pair<int, Events>> sets;
    };

    const Case cases[] = {
        {"momentary with click and hold",
         {{IDs::id, 2}, {IDs::click, 1}, {IDs::hold, 6}, {IDs::is_momentary, true}},
         {{1, {{2, 1}}}, {6, {{2, 1}, {2, 3}, {2, 5}}}}},
        {"momentary hold alone",
         {{IDs::id, 1}, {IDs::hold, 6}, {IDs::is_momentary, true}},
         {{6, {{1, 0}, {1, 1}, {1, 3}, {1, 5}}}}},
        {"momentary click alone",
         {{IDs::id, 0}, {IDs::click, 3}, {IDs::is_momentary, true}},
         {{3, {{0, 1}}}}},
        {"click and hold", {{IDs::id, 0}, {IDs::click, 1}, {IDs::hold, 2}}, {{1, {{0, 6}}}, {2, {{0, 2}}}}},
        {"nothing bound", {{IDs::id, 1}}, {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto device = buttons ({c.button});
        const auto table = convertButtonsToCommandTable (getChildrenOfType (device, IDs::BUTTON));

        for (int command = 1; command <= 7; ++command)
        {
            Events expected;
            for (const auto& [n, setEvents] : c.sets)
                if (n == command)
                    expected = setEvents;

            EXPECT_EQ (events (table.forCommand (command)), expected) << "command " << command;
        }

        auto decoded = buttons ({{{IDs::id, c.button.front().second}}});
        populateButtonsFromCommandTable (decoded, table, nullptr);
        const auto original = device.getChild (0);
        const auto result = decoded.getChild (0);

        for (const auto& property : {IDs::click, IDs::hold})
            EXPECT_EQ (static_cast<int> (result[property]), static_cast<int> (original[property]))
                << property.toString();

        EXPECT_EQ (static_cast<bool> (result[IDs::is_momentary]),
                   static_cast<bool> (original[IDs::is_momentary]));
    }
}

TEST (RecordsCodec, CommandNumbersOutsideTheTableBindNothing)
{
    const auto device = buttons ({{{IDs::id, 0}, {IDs::click, 8}, {IDs::hold, -1}},
                                  {{IDs::id, 1}, {IDs::click, 4}, {IDs::hold, 255}}});

    const auto table = convertButtonsToCommandTable (getChildrenOfType (device, IDs::BUTTON));

    const std::vector<Yuvo::ButtonEvent> none, clickOfButton1{{1, 6}};

    for (int command = 1; command <= 7; ++command)
        EXPECT_EQ (events (table.forCommand (command)), command == 4 ? clickOfButton1 : none);
}

TEST (RecordsCodec, FullEventSetKeepsItsTwelveEvents)
{
    std::vector<Properties> many;
    for (int id = 0; id < 5; ++id)
        many.push_back ({{IDs::id, id}, {IDs::hold, 6}, {IDs::is_momentary, true}});

    const auto table = convertButtonsToCommandTable (getChildrenOfType (buttons (many), IDs::BUTTON));
    EXPECT_EQ (table.forCommand (6).size(), Yuvo::ButtonEventSet::capacity);
}

TEST (RecordsCodec, DecodingWritesOnlyToButtons)
{
    auto device = buttons ({{{IDs::id, 0}}});
    device.appendChild (makeNode (IDs::PRESET_BANK, {{IDs::id, 0}}), nullptr);

    Yuvo::ButtonCommandTable table;
    table.forCommand (1).insert ({0, 6});
    table.forCommand (2).insert ({0, 4});
    table.forCommand (2).insert ({0, 7});

    juce::UndoManager undo;
    populateButtonsFromCommandTable (device, table, &undo);

    EXPECT_EQ (static_cast<int> (device.getChild (0)[IDs::click]), 1);
    EXPECT_FALSE (device.getChild (0).hasProperty (IDs::hold));
    EXPECT_EQ (device.getChild (1).getNumProperties(), 1);

    undo.undo();
    EXPECT_FALSE (device.getChild (0).hasProperty (IDs::click));
}

TEST (RecordsCodec, DefaultButtonCommands)
{
    const std::vector<std::vector<Yuvo::ButtonEvent>> expected{
        {{2, 6}}, {{0, 6}}, {{1, 2}}, {}, {{0, 2}}, {{1, 6}}, {},
    };

    for (int command = 1; command <= 7; ++command)
        EXPECT_EQ (events (defaultButtonCommands.forCommand (command)),
                   expected[static_cast<std::size_t> (command - 1)])
            << "command " << command;

    auto device = buttons ({{{IDs::id, 0}}, {{IDs::id, 1}}, {{IDs::id, 2}}});
    populateButtonsFromCommandTable (device, defaultButtonCommands, nullptr);
    EXPECT_EQ (convertButtonsToCommandTable (getChildrenOfType (device, IDs::BUTTON)), defaultButtonCommands);
}

TEST (RecordsCodec, DeviceSettingsFromTheControllerNode)
{
    auto device = buttons ({{{IDs::id, 0}, {IDs::click, 2}}});
    device.setProperty (IDs::orientation, 257, nullptr);

    auto settings = convertDeviceToSettings (device);
    EXPECT_EQ (settings.name.toString(), "Yuvo");
    EXPECT_EQ (settings.orientation, 1);
    EXPECT_FLOAT_EQ (settings.brightness, 0.4f);
    EXPECT_FLOAT_EQ (settings.second, 0.05f);
    EXPECT_EQ (events (settings.commands.forCommand (2)), (std::vector<Yuvo::ButtonEvent>{{0, 6}}));

    device.setProperty (IDs::name, "Left ring", nullptr);
    EXPECT_EQ (convertDeviceToSettings (device).name.toString(), "Left ring");
}

TEST (RecordsCodec, StripHostPropertiesKeepsWhatTheControllerNeeds)
{
    auto preset = makeNode (IDs::PRESET, {{IDs::open_by_default, true}, {IDs::midi_channel, 2}});
    preset.appendChild (makeNode (IDs::PLUGIN, {{IDs::name, "Synthyuvo"}}), nullptr);
    preset.appendChild (mapping ({{IDs::type, 16},
                                  {IDs::yuvo_id, 0},
                                  {IDs::parameter_id, 3},
                                  {IDs::parameter_name, "Cutoff"},
                                  {IDs::speed_mapping, true},
                                  {IDs::key_command, "a"},
                                  {IDs::points, "0|0|1|1|1|1|1|1"}}),
                        nullptr);

    stripHostProperties (preset);

    EXPECT_FALSE (preset.hasProperty (IDs::open_by_default));
    EXPECT_TRUE (preset.hasProperty (IDs::midi_channel));
    ASSERT_EQ (preset.getNumChildren(), 1);

    const auto child = preset.getChild (0);
    EXPECT_EQ (child.getNumProperties(), 2);
    EXPECT_TRUE (child.hasProperty (IDs::type));
    EXPECT_TRUE (child.hasProperty (IDs::points));
}

TEST (RecordsCodec, PresetAsABankFileHoldsIt)
{
    // Every property of a loaded bank is text.
    const auto xml =
        juce::parseXML (juce::File (test_paths::fixtures).getChildFile ("records/bank_preset.xml"));
    ASSERT_NE (xml, nullptr);
    const auto preset = juce::ValueTree::fromXml (*xml);

    // Its custom name is present and empty: the user cleared it, and the controller shows it cleared.
    const auto standalone = convertPresetToStandalonePreset (preset);
    EXPECT_EQ (standalone.name.toString(), "");
    EXPECT_TRUE (standalone.activeByDefault);
    EXPECT_FALSE (standalone.accumulativeMovements);
    EXPECT_EQ (standalone.midiChannel, 2);
    EXPECT_EQ (standalone.program, Yuvo::OptionalMidiValue (12));
    EXPECT_FALSE (standalone.bankMsb.has_value());
    EXPECT_FLOAT_EQ (standalone.tap.threshold, 0.375f);

    // The PLUGIN child takes the first position.
    EXPECT_TRUE (Yuvo::isEmpty (standalone.slots[0]));

    Yuvo::MovementSlot tilt;
    tilt.axis = 1;
    tilt.points = {0.5f, 0.0f, 0.75f, 0.5f, 0.75f, 0.5f, 1.0f, 1.0f};
    tilt.curveType = 1;
    tilt.aux = {0xB0, 0x0F, 0x00};
    tilt.angle = -1.5707964f;
    EXPECT_EQ (standalone.slots[1], Yuvo::Slot (tilt));

    EXPECT_EQ (standalone.slots[2], (Yuvo::Slot (Yuvo::ClickSlot{0, 1, {2, 6}, {}})));

    Yuvo::VibratoSlot vibrato;
    vibrato.threshold = 0.5f;
    vibrato.points = {0.0f, 0.0f, 0.5f, 0.5f, 0.5f, 0.5f, 1.0f, 1.0f};
    vibrato.aux = {0xE0, 0x00, 0x40};
    EXPECT_EQ (standalone.slots[3], Yuvo::Slot (vibrato));

    // Pushed to controller 0: the muted click and controller 1's vibrato stay out.
    const auto pushed = convertPresetToPresetSlots (1, preset, juce::ValueTree (IDs::YUVO), 0);
    tilt.outputId = 16;
    EXPECT_EQ (pushed.slots[0], Yuvo::Slot (tilt));

    for (std::size_t i = 1; i < pushed.slots.size(); ++i)
        EXPECT_TRUE (Yuvo::isEmpty (pushed.slots[i])) << i;
}

TEST (RecordsCodec, ControllerFloatsThatAreNotFiniteReadZero)
{
    for (const auto bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity()})
    {
        SCOPED_TRACE (bad);
        Yuvo::MovementSlot movement;
        movement.axis = 1;
        movement.centerValue = bad;
        movement.points.fill (bad);
        movement.angle = bad;
        Yuvo::VibratoSlot vibrato;
        vibrato.threshold = bad;

        Yuvo::StandalonePreset sent;
        sent.tap = {bad, bad, bad};
        sent.slots[0] = movement;
        sent.slots[1] = vibrato;

        std::array<std::uint8_t, Yuvo::PackedSize::packetBuffer> buffer{};
        Yuvo::ByteWriter out (buffer);
        ASSERT_TRUE (Yuvo::packPreset (sent, out));
        Yuvo::ByteReader in{gsl::span<const std::uint8_t> (buffer).first (out.written())};
        const auto received = Yuvo::decodeStandalonePreset (in);
        ASSERT_TRUE (received.has_value());

        EXPECT_EQ (received->tap, (Yuvo::TapSettings{0.0f, 0.0f, 0.0f}));
        const auto& readMovement = std::get<Yuvo::MovementSlot> (received->slots[0]);
        EXPECT_EQ (readMovement.centerValue, 0.0f);
        EXPECT_EQ (readMovement.points, Yuvo::CurvePoints{});
        EXPECT_EQ (readMovement.angle, 0.0f);
        EXPECT_EQ (std::get<Yuvo::VibratoSlot> (received->slots[1]).threshold, 0.0f);

        const auto tree = valueTreeFromStandalonePreset (*received);
        EXPECT_EQ (static_cast<float> (tree[IDs::tap_sensitivity]), 1.0f);
        EXPECT_EQ (static_cast<float> (tree.getChild (0)[IDs::center_value]), 0.0f);
        EXPECT_EQ (static_cast<float> (tree.getChild (1)[IDs::sensitivity]), 1.0f);
    }
}
