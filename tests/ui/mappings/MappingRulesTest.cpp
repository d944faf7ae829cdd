#include "ui/mappings/MappingRules.h"
#include "core/IdentifiersModel.h"
#include "core/MappingText.h"
#include "core/TreeHelpers.h"

#include <gtest/gtest.h>

namespace
{
juce::String propertiesOf (const juce::ValueTree& mapping)
{
    juce::StringArray parts;
    for (int i = 0; i < mapping.getNumProperties(); ++i)
    {
        const auto name = mapping.getPropertyName (i);
        if (name != IDs::id)
            parts.add (name.toString() + "=" + mapping[name].toString());
    }
    return parts.joinIntoString (" ");
}

juce::String describe (juce::Rectangle<int> r)
{
    return r.toString();
}
} // namespace

TEST (MappingRules, DefaultMappingsPerKind)
{
    const struct
    {
        int kind;
        const char* expected;
    } cases[] = {
        {16, "type=16 name=Tilt points=0.5|0|0.75|0.5|0.75|0.5|1|1 curve_type=1 center_value=0.0"},
        {17, "type=17 name=Pan points=0.5|0|0.75|0.5|0.75|0.5|1|1 curve_type=1 center_value=0.0"},
        {18, "type=18 name=Roll points=0.5|0|0.75|0.5|0.75|0.5|1|1 curve_type=1 center_value=0.0"},
        {19, "type=19 name=Vibrato sensitivity=0.75"},
        {20, "type=20 name=Tap tap_sensitivity=0.5"},
        {21, "type=21 name=Click button_event=1|6 click_type=1"},
    };

    for (const auto& c : cases)
    {
        const auto first = createDefaultMapping (c.kind);
        const auto second = createDefaultMapping (c.kind);
        EXPECT_TRUE (first.hasType (IDs::MAPPING));
        EXPECT_EQ (propertiesOf (first), c.expected);
        EXPECT_EQ (propertiesOf (second), c.expected);
        EXPECT_EQ (first[IDs::id].toString().length(), 32);
        EXPECT_NE (first[IDs::id], second[IDs::id]);
        EXPECT_FALSE (first.getParent().isValid());
    }
    EXPECT_TRUE (createDefaultMapping (16)[IDs::center_value].isDouble());
}

TEST (MappingRules, DimmingSoloAndParameterRelease)
{
    juce::ValueTree preset (IDs::PRESET);
    preset.appendChild (juce::ValueTree (IDs::PLUGIN), nullptr);
    auto a = createDefaultMapping (16);
    auto b = createDefaultMapping (19);
    auto c = createDefaultMapping (21);
    for (auto m : {a, b, c})
        preset.appendChild (m, nullptr);

    EXPECT_FALSE (isMappingDimmed (a));

    a.setProperty (IDs::mute, true, nullptr);
    EXPECT_TRUE (isMappingDimmed (a));
    EXPECT_FALSE (isMappingDimmed (b));

    applySoloClick (b, true, false);
    EXPECT_FALSE (isMappingDimmed (b));
    EXPECT_TRUE (isMappingDimmed (c));

    applySoloClick (c, true, true);
    EXPECT_TRUE ((bool) b[IDs::solo]);
    EXPECT_FALSE (isMappingDimmed (c));

    applySoloClick (a, true, false);
    EXPECT_FALSE (b.hasProperty (IDs::solo));
    EXPECT_FALSE (c.hasProperty (IDs::solo));
    EXPECT_TRUE (isMappingDimmed (a)) << "muted stays dimmed even when soloed";

    juce::UndoManager undo;
    b.setProperty (IDs::parameter_id, 4, nullptr).setProperty (IDs::parameter_name, "Cutoff", nullptr);
    assignPluginParameter (a, 5, "Cutoff", &undo);
    releaseParameterFromSiblings (a);
    EXPECT_EQ ((int) a[IDs::parameter_id], 4);
    EXPECT_FALSE (b.hasProperty (IDs::parameter_id));
    EXPECT_FALSE (b.hasProperty (IDs::parameter_name));

    assignPluginParameter (a, 0, {}, &undo);
    EXPECT_FALSE (a.hasProperty (IDs::parameter_id));
    EXPECT_FALSE (a.hasProperty (IDs::parameter_name));
}

TEST (MappingRules, ParameterItemIndexStaysInsideTheList)
{
    juce::ValueTree mapping (IDs::MAPPING);
    EXPECT_EQ (parameterItemIndex (mapping, 10), -1);
    const std::pair<int, int> cases[] = {{0, 1}, {3, 4}, {9, 10}, {10, -1}, {-1, -1}};
    for (const auto& [parameter, expected] : cases)
    {
        mapping.setProperty (IDs::parameter_id, parameter, nullptr);
        EXPECT_EQ (parameterItemIndex (mapping, 10), expected) << parameter;
    }
}

TEST (MappingRules, NextControllerSlotAlternatesAndFallsBackToTheFirst)
{
    juce::ValueTree root (IDs::KESTROVA);
    juce::ValueTree devices (IDs::DEVICES);
    root.appendChild (devices, nullptr);
    juce::ValueTree yuvo (IDs::YUVO);
    devices.appendChild (juce::ValueTree (IDs::EMPTY_SLOT), nullptr);
    devices.appendChild (yuvo, nullptr);
    juce::ValueTree bankPreset (IDs::PRESET);
    root.appendChild (bankPreset, nullptr);
    juce::ValueTree standaloneBank (IDs::PRESET_BANK);
    juce::ValueTree standalonePreset (IDs::PRESET);
    yuvo.appendChild (standaloneBank, nullptr);
    standaloneBank.appendChild (standalonePreset, nullptr);

    auto mapping = createDefaultMapping (16);
    bankPreset.appendChild (mapping, nullptr);
    const std::pair<int, int> cases[] = {{0, 1}, {1, 0}, {7, 0}, {-3, 0}};
    for (const auto& [slot, expected] : cases)
    {
        mapping.setProperty (IDs::yuvo_id, slot, nullptr);
        EXPECT_EQ (nextControllerSlot (mapping, devices), expected) << slot;
    }
    EXPECT_EQ (nextControllerSlot (mapping, {}), 0);

    // In a controller's own bank the controller's place counts, whatever yuvo_id says.
    auto standalone = createDefaultMapping (16);
    standalonePreset.appendChild (standalone, nullptr);
    standalone.setProperty (IDs::yuvo_id, 1, nullptr);
    EXPECT_TRUE (isInStandaloneBank (standalone));
    EXPECT_FALSE (isInStandaloneBank (mapping));
    EXPECT_EQ (nextControllerSlot (standalone, devices), 0);
    devices.moveChild (1, 0, nullptr);
    EXPECT_EQ (nextControllerSlot (standalone, devices), 1);
}

TEST (MappingRules, DirectionAngleFollowsTheCurveOrTheSensitivity)
{
    constexpr auto pi = juce::MathConstants<float>::pi;
    const struct
    {
        int kind;
        const char* points;
        double sensitivity;
        float angle;
    } cases[] = {
        {16, "", 0.0, 0.0f},
        {16, "0|1|0.5|0.5|0.5|0.5|1|0", 0.0, pi},
        {17, "0|0|0.5|0.5|0.5|0.5|1|1", 0.0, 0.5f * pi},
        {17, "0|0.8|0.5|0.5|0.5|0.5|1|0.2", 0.0, 1.5f * pi},
        {18, "0|0|0|0|0|0|1|1", 0.0, 0.25f * pi},
        {18, "0|1|0|0|0|0|1|0", 0.0, 1.75f * pi},
        {19, "0|1|0|0|0|0|1|0", 0.5, 0.5f * pi},
        {19, "", -0.1, 1.5f * pi},
        {20, "0|1|0|0|0|0|1|0", -1.0, 0.0f},
        {21, "", 0.0, 0.0f},
    };

    for (const auto& c : cases)
    {
        juce::ValueTree mapping (IDs::MAPPING);
        mapping.setProperty (IDs::type, c.kind, nullptr);
        if (juce::String (c.points).isNotEmpty())
            mapping.setProperty (IDs::points, c.points, nullptr);
        mapping.setProperty (IDs::sensitivity, c.sensitivity, nullptr);
        EXPECT_FLOAT_EQ (directionAngle (mapping), c.angle) << c.kind << " " << c.points;
    }
}

TEST (MappingRules, KindAlternativesAscendWithoutTheOwnKind)
{
    EXPECT_EQ (kindAlternatives (16), (std::vector<int>{17, 18, 19, 20, 21}));
    EXPECT_EQ (kindAlternatives (20), (std::vector<int>{16, 17, 18, 19, 21}));
}

TEST (MappingRules, FrameRectanglesOfTheWorkedExample)
{
    const auto frame = layoutFrame ({0, 0, 260, 260});
    EXPECT_EQ (describe (frame.kindSelector), "0 0 30 260");
    EXPECT_EQ (describe (frame.yuvoButton), "0 230 30 30");
    EXPECT_EQ (describe (frame.nameBox), "34 4 192 22");
    EXPECT_EQ (describe (frame.deleteButton), "236 6 18 18");
    EXPECT_EQ (describe (frame.remaining), "30 30 230 230");

    auto area = frame.remaining;
    const auto row = layoutButtonRow (area, 4);
    ASSERT_EQ (row.buttons.size(), 4u);
    EXPECT_EQ (describe (row.buttons[3]), "230 234 22 22");
    EXPECT_EQ (describe (row.buttons[2]), "204 234 22 22");
    EXPECT_EQ (describe (row.buttons[0]), "152 234 22 22");
    EXPECT_EQ (describe (row.rest), "36 234 114 22");
    EXPECT_EQ (describe (area), "30 30 230 200");

    // A wide editor draws into its centred square.
    EXPECT_EQ (describe (layoutFrame ({0, 0, 300, 260}).kindSelector), "20 0 30 260");
    EXPECT_EQ (describe (centredSquare ({0, 0, 100, 161})), "0 30 100 101");

    // Too small for the row: sizes stay at zero, never negative.
    juce::Rectangle<int> tiny (0, 0, 8, 6);
    for (const auto& button : layoutButtonRow (tiny, 3).buttons)
        EXPECT_EQ (describe (button), "8 4 0 0");
}

TEST (MappingRules, KindSelectorAndAddFunctionCellLayouts)
{
    juce::StringArray column;
    for (const auto& r : layoutKindSelector ({0, 0, 30, 260}, 5))
        column.add (describe (r));
    EXPECT_EQ (column.joinIntoString (", "),
               "4 4 22 22, 4 50 22 22, 4 96 22 22, 4 142 22 22, 4 188 22 22, 4 234 22 22");

    juce::StringArray cell;
    for (const auto& r : layoutAddFunctionButtons ({0, 0, 260, 260}, 6))
        cell.add (describe (r));
    EXPECT_EQ (cell.joinIntoString (", "),
               "0 30 86 100, 86 30 86 100, 172 30 86 100, 0 130 86 100, 86 130 86 100, 172 130 86 100");

    const auto kindButton = layoutKindButton ({0, 0, 86, 100});
    EXPECT_EQ (describe (kindButton.text), "0 66 86 34");
    EXPECT_EQ (describe (kindButton.icon), "30 23 26 26");
}

TEST (MappingRules, AuxMidiMenuIdsBytesAndLabels)
{
    const struct
    {
        const char* stored;
        int menuId;
        int channel;
        const char* rewritten;
        std::optional<juce::String> label;
    } cases[] = {
        {"b3 07 00", 0xb007, 3, "b3 07 00", juce::String ("7")},
        {"93 3c 00", 0x903c, 3, "93 3c 00", juce::String ("C3")},
        {"e3 00 00", 0xe000, 3, "e3 00 00", juce::String ("PB")},
        {"95 40 7f", 0x9040, 2, "92 40 00", juce::String ("E3")},
        {"90 00 00", 0x9000, 0, "90 00 00", juce::String ("C-2")},
        {"b0 07 00", 0xb007, -1, "bf 07 00", juce::String ("7")},
        {"b0 07 00", 0xb007, 16, "b0 07 00", juce::String ("7")},
        {"c0 05 00", 0xc005, 0, "c0 05 00", juce::String()},
        {"b0 80 00", 0xb000, 0, "b0 00 00", std::nullopt},
        {"30 07 00", 0x3007, 0, "30 07 00", std::nullopt},
        {"b0 07", 0, 0, "00 00 00", std::nullopt},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        const auto aux = decodeAuxMidi (juce::String (c.stored));
        EXPECT_EQ (auxMidiMenuId (aux), c.menuId);
        EXPECT_EQ (auxMidiToString (auxMidiForMenuId (c.menuId, c.channel)), c.rewritten);

        juce::ValueTree mapping (IDs::MAPPING);
        mapping.setProperty (IDs::aux_midi, c.stored, nullptr);
        EXPECT_EQ (auxMidiButtonText (mapping), c.label);
    }

    EXPECT_EQ (auxMidiButtonText (juce::ValueTree (IDs::MAPPING)), std::nullopt);
    EXPECT_EQ (midiNoteName (61), "C#3");
    EXPECT_EQ (auxMidiMenu::controlChange (7), 0xb007);
    EXPECT_EQ (auxMidiMenu::note (60), 0x903c);
}

TEST (MappingRules, KeyCommandTextAndOutputMenuResults)
{
    juce::ValueTree mapping (IDs::MAPPING);
    mapping.setProperty (IDs::key_command, "ctrl + A", nullptr);
    EXPECT_EQ (keyCommandText (mapping), "ctrl + A");

    EXPECT_EQ (outputIdForMenuResult (0), std::nullopt);
    EXPECT_EQ (outputIdForMenuResult (1), 0);
    EXPECT_EQ (outputIdForMenuResult (16), 16);
    EXPECT_EQ (outputIdForMenuResult (21), 21);
}

TEST (MappingRules, CoverFadesAfterEightStillTicksBySevenSteps)
{
    CoverFade fade;
    fade.lastMousePosition = {10, 10};

    // Moving keeps the cover; eight still ticks start the fade on the next tick.
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE (fade.tick ({10 + i + 1, 10}, true, 1.0f).stopTimer);
    EXPECT_EQ (fade.stillTicks, 0);
    for (int i = 0; i < 8; ++i)
        fade.tick ({15, 10}, true, 1.0f);
    EXPECT_TRUE (fade.fading);

    struct Expected
    {
        int tick;
        int alpha255;
        bool stop;
    };
    std::vector<Expected> seen;
    auto alpha = 1.0f;
    for (int tick = 1; tick <= 40 && fade.fading; ++tick)
    {
        const auto step = fade.tick ({15, 10}, true, alpha);
        alpha = step.alpha;
        if (tick <= 2 || step.stopTimer)
            seen.push_back ({tick, juce::roundToInt (alpha * 255.0f), step.stopTimer});
    }
    ASSERT_EQ (seen.size(), 3u);
    EXPECT_EQ (seen[0].alpha255, 248);
    EXPECT_EQ (seen[1].alpha255, 241);
    EXPECT_EQ (seen[2].tick, 37);
    EXPECT_EQ (seen[2].alpha255, 0);
    EXPECT_TRUE (seen[2].stop);

    // Leaving brings it back; entering again during the fade-in turns it around.
    fade.fading = true;
    alpha = fade.tick ({300, 300}, false, 0.0f).alpha;
    alpha = fade.tick ({300, 300}, false, alpha).alpha;
    EXPECT_EQ (juce::roundToInt (alpha * 255.0f), 14);
    alpha = fade.tick ({15, 10}, true, alpha).alpha;
    EXPECT_EQ (juce::roundToInt (alpha * 255.0f), 7);

    // A cover already shown stops the timer on the first fade tick.
    CoverFade shown;
    shown.fading = true;
    const auto step = shown.tick ({300, 300}, false, 1.0f);
    EXPECT_TRUE (step.stopTimer);
    EXPECT_FALSE (shown.fading);
}

TEST (MappingRules, CellsBetweenTwoHeightsOfTheGrid)
{
    const struct
    {
        int top, bottom, width;
        juce::Range<int> cells;
    } cases[] = {
        {0, 600, 800, {0, 6}},                   // two to a row, three rows touched
        {0, 540, 800, {0, 4}},                   // exactly two rows
        {-600, 270, 800, {0, 2}},                // above the grid counts from its top
        {270 * 10, 270 * 11 + 1, 265, {10, 12}}, // one to a row in a narrow list
        {0, 300, 1200, {0, 8}},
    };
    for (const auto& c : cases)
        EXPECT_EQ (mappingCellsBetween (c.top, c.bottom, c.width), c.cells)
            << c.top << " " << c.bottom << " " << c.width;

    EXPECT_EQ (mappingCellBounds (0, 1080), juce::Rectangle<int> (5, 5, 260, 260));
    EXPECT_EQ (mappingCellBounds (4, 1080), juce::Rectangle<int> (5, 275, 260, 260));
    EXPECT_EQ (mappingCellBounds (3, 265), juce::Rectangle<int> (5, 815, 260, 260));
}
