#include "core/PresetCodec.h"

#include "core/BezierPoints.h"
#include "core/IdentifiersBluetooth.h"
#include "core/IdentifiersModel.h"
#include "core/Log.h"
#include "core/MappingText.h"
#include "core/NumberText.h"
#include "core/SharedTables.h"
#include "core/TreeHelpers.h"

namespace
{
namespace Kind
{
    constexpr int tilt = 16;
    constexpr int pan = 17;
    constexpr int roll = 18;
    constexpr int vibrato = 19;
    constexpr int tap = 20;
    constexpr int click = 21;
} // namespace Kind

constexpr float pi = 3.1415927f;
constexpr float halfPi = 1.5707964f;

Yuvo::CurvePoints readCurvePoints (const juce::ValueTree& mapping)
{
    return BezierPoints (mapping[IDs::points].toString()).values;
}

juce::String curvePointsText (const Yuvo::CurvePoints& values)
{
    BezierPoints points;
    points.values = values;
    return curvePointsToString (points);
}

std::uint8_t byteOf (const juce::var& value)
{
    return static_cast<std::uint8_t> (readInt (value));
}

bool passesMuteAndSolo (const juce::ValueTree& mapping)
{
    if (mapping[IDs::solo])
        return true;

    if (mapping[IDs::mute])
        return false;

    for (const auto& sibling : mapping.getParent())
        if (sibling != mapping && sibling[IDs::solo])
            return false;

    return true;
}

void addEvent (Yuvo::ButtonCommandTable& table, int command, Yuvo::ButtonEvent event)
{
    if (table.forCommand (command).insert (event) == Yuvo::ButtonEventSet::Insert::full)
        logMessage ("Button command {} holds {} events; dropped button {} event {}", command,
                    Yuvo::ButtonEventSet::capacity, event.button, event.event);
}

// A command number that names no set is not bound, rather than written past the table.
bool isBindable (int command, int button)
{
    if (command == 0)
        return false;

    if (Yuvo::ButtonCommandTable::isCommand (command))
        return true;

    logMessage ("Button {} names command {}, which does not exist; not bound", button, command);
    return false;
}

juce::ValueTree buttonWithId (const juce::ValueTree& parent, int id)
{
    for (const auto& child : parent)
        if (child.hasType (IDs::BUTTON) && readInt (child[IDs::id]) == id)
            return child;

    return {};
}

} // namespace

std::optional<int> getOptionalIntProperty (const juce::ValueTree& node, const juce::Identifier& property)
{
    if (!node.hasProperty (property))
        return std::nullopt;

    return readInt (node[property]);
}

Yuvo::TapSettings makeTapSettings (const juce::ValueTree& node)
{
    const auto sensitivity = readFloat (node[IDs::tap_sensitivity]);

    Yuvo::TapSettings tap;

    if (sensitivity <= 0.0f)
        tap.threshold = 0.7f;
    else if (sensitivity >= 1.0f)
        tap.threshold = 0.05f;
    else
        tap.threshold = 0.7f - 0.65f * sensitivity;

    return tap;
}

float tapSensitivityFromThreshold (float threshold)
{
    if (threshold <= 0.05f)
        return 1.0f;

    if (threshold >= 0.7f)
        return 0.0f;

    return 1.0f - (threshold - 0.05f) / 0.65f;
}

float vibratoThresholdFromSensitivity (float sensitivity)
{
    if (sensitivity <= 0.0f)
        return 5.0f;

    if (sensitivity >= 1.0f)
        return 0.5f;

    return 5.0f - 4.5f * sensitivity;
}

float vibratoSensitivityFromThreshold (float threshold)
{
    if (threshold <= 0.5f)
        return 1.0f;

    if (threshold >= 5.0f)
        return 0.0f;

    return 1.0f - (threshold - 0.5f) / 4.5f;
}

Yuvo::Slot convertMappingToSlot (const juce::ValueTree& mapping, std::uint8_t outputId)
{
    const auto type = readInt (mapping[IDs::type]);
    switch (type)
    {
        case MappingType::Tilt:
        case MappingType::Pan:
        case MappingType::Roll:
        {
            Yuvo::MovementSlot slot;
            slot.outputId = outputId;
            slot.axis = type == MappingType::Tilt ? 1 : (type == MappingType::Pan ? 2 : 0);
            slot.centerValue = readFloat (mapping[IDs::center_value]);
            slot.points = readCurvePoints (mapping);
            slot.curveType = byteOf (mapping[IDs::curve_type]);
            slot.aux = decodeAuxMidi (mapping);
            slot.angle = mapping.hasProperty (IDs::display_norm_t)
                             ? readFloat (mapping[IDs::display_norm_t]) * pi - halfPi
                             : -halfPi;
            return slot;
        }
        case MappingType::Vibrato:
        {
            Yuvo::VibratoSlot slot;
            slot.outputId = outputId;
            slot.threshold = vibratoThresholdFromSensitivity (readFloat (mapping[IDs::sensitivity]));
            slot.points = readCurvePoints (mapping);
            slot.aux = decodeAuxMidi (mapping);
            return slot;
        }
        case MappingType::Tap:
        {
            Yuvo::TapSlot slot;
            slot.outputId = outputId;
            slot.hasVelocityOutput = mapping.hasProperty (IDs::tap_velocity_output_id);
            slot.velocityOutputId =
                slot.hasVelocityOutput ? byteOf (mapping[IDs::tap_velocity_output_id]) : 0;
            slot.aux = decodeAuxMidi (mapping);
            return slot;
        }
        case MappingType::Click:
        {
            Yuvo::ClickSlot slot;
            slot.outputId = outputId;
            slot.clickType = byteOf (mapping[IDs::click_type]);
            slot.event = decodeButtonEvent (mapping[IDs::button_event].toString());
            slot.aux = decodeAuxMidi (mapping);
            return slot;
        }
        default:
            return std::monostate{};
    }
}

Yuvo::Slots convertMappingsToSlots (const juce::ValueTree& node)
{
    Yuvo::Slots slots{};

    // Every child takes a position, so a non-mapping child leaves its slot empty.
    for (int i = 0; i < node.getNumChildren(); ++i)
    {
        if (i == static_cast<int> (Yuvo::numSlots))
        {
            logMessage ("{} holds {} entries; only the first {} fit the controller's slots", node.getType(),
                        node.getNumChildren(), Yuvo::numSlots);
            break;
        }

        const auto child = node.getChild (i);
        slots[static_cast<std::size_t> (i)] =
            convertMappingToSlot (child, byteOf (child[IDs::yuvofront_output_id]));
    }

    return slots;
}

Yuvo::StandalonePreset convertPresetToStandalonePreset (const juce::ValueTree& preset)
{
    Yuvo::StandalonePreset record;
    record.name = Yuvo::NameField::fromString (getPresetName (preset));
    record.accumulativeMovements = preset[IDs::accumulative_movements];
    record.activeByDefault = preset[IDs::active_by_default];
    record.midiChannel = byteOf (preset[IDs::midi_channel]);
    record.bankMsb = Yuvo::toOptionalMidiValue (getOptionalIntProperty (preset, IDs::midi_bank_msb));
    record.bankLsb = Yuvo::toOptionalMidiValue (getOptionalIntProperty (preset, IDs::midi_bank_lsb));
    record.program = Yuvo::toOptionalMidiValue (getOptionalIntProperty (preset, IDs::midi_program));
    record.tap = makeTapSettings (preset);
    record.slots = convertMappingsToSlots (preset);
    return record;
}

Yuvo::PresetSlots convertPresetToPresetSlots (std::uint8_t presetNumber, const juce::ValueTree& preset,
                                              const juce::ValueTree& device, int deviceYuvoId)
{
    Yuvo::PresetSlots record;
    record.presetNumber = presetNumber;
    record.active = device[IDs::active];
    record.accumulativeMovements = preset[IDs::accumulative_movements];
    record.midiChannel = byteOf (preset[IDs::midi_channel]);
    record.bankMsb = Yuvo::toOptionalMidiValue (getOptionalIntProperty (preset, IDs::midi_bank_msb));
    record.bankLsb = Yuvo::toOptionalMidiValue (getOptionalIntProperty (preset, IDs::midi_bank_lsb));
    record.program = Yuvo::toOptionalMidiValue (getOptionalIntProperty (preset, IDs::midi_program));
    record.tap = makeTapSettings (device);

    const auto mappings = getChildrenOfType (preset, IDs::MAPPING);

    // While a mapping is being learnt the controller gets none.
    for (const auto& mapping : mappings)
        if (mapping[IDs::mapping] || mapping[IDs::midi_learn])
            return record;

    for (std::size_t k = 0; k < mappings.size(); ++k)
    {
        const auto& mapping = mappings[k];
        const auto addressed = readInt (mapping[IDs::yuvo_id]) == deviceYuvoId ||
                               (device.isValid() && getParentOfType (mapping, IDs::YUVO) == device);

        if (!addressed || !passesMuteAndSolo (mapping))
            continue;

        // A gesture key is 16 + the mapping's index, so a mapping past the eighth has no slot.
        if (k >= Yuvo::numSlots)
        {
            logMessage ("Mapping {} of preset {} has no controller slot; only eight fit", k + 1,
                        getPresetName (preset));
            continue;
        }

        record.slots[k] = convertMappingToSlot (mapping, static_cast<std::uint8_t> (16 + k));
    }

    return record;
}

Yuvo::YuvofrontPreset convertYuvofrontToPreset (const juce::ValueTree& yuvofront)
{
    Yuvo::YuvofrontPreset record;
    record.accumulativeMovements = yuvofront[IDs::accumulative_movements];
    record.activeByDefault = yuvofront[IDs::active_by_default];
    record.tap = makeTapSettings (yuvofront);
    record.slots = convertMappingsToSlots (yuvofront);
    return record;
}

Yuvo::DeviceSettings convertDeviceToSettings (const juce::ValueTree& device)
{
    auto name = device[IDs::name].toString();

    Yuvo::DeviceSettings settings;
    settings.name = Yuvo::NameField::fromString (name.isEmpty() ? juce::String ("Yuvo") : name);
    settings.orientation = byteOf (device[IDs::orientation]);
    settings.commands = convertButtonsToCommandTable (getChildrenOfType (device, IDs::BUTTON));
    return settings;
}

Yuvo::ButtonCommandTable convertButtonsToCommandTable (const std::vector<juce::ValueTree>& buttons)
{
    using namespace Yuvo::ButtonEvents;

    Yuvo::ButtonCommandTable table;

    for (const auto& button : buttons)
    {
        const auto b = byteOf (button[IDs::id]);
        const auto clickCommand = readInt (button[IDs::click]);
        const auto holdCommand = readInt (button[IDs::hold]);
        const auto hasClick = isBindable (clickCommand, b);
        const auto hasHold = isBindable (holdCommand, b);

        if (button[IDs::is_momentary])
        {
            if (hasClick)
                addEvent (table, clickCommand, {b, press});

            if (hasHold)
            {
                if (clickCommand == 0)
                    addEvent (table, holdCommand, {b, momentaryStart});

                for (auto event : {press, momentaryHoldRelease, momentaryRelease})
                    addEvent (table, holdCommand, {b, event});
            }
        }
        else
        {
            if (hasClick)
                addEvent (table, clickCommand, {b, click});

            if (hasHold)
                addEvent (table, holdCommand, {b, longPress});
        }
    }

    return table;
}

void stripHostProperties (juce::ValueTree preset)
{
    preset.removeProperty (IDs::open_by_default, nullptr);
    preset.removeChild (preset.getChildWithName (IDs::PLUGIN), nullptr);

    for (auto mapping : getChildrenOfType (preset, IDs::MAPPING))
        for (const auto& property :
             {IDs::yuvo_id, IDs::parameter_id, IDs::parameter_name, IDs::speed_mapping, IDs::key_command})
            mapping.removeProperty (property, nullptr);
}

juce::ValueTree convertSlotToMapping (const Yuvo::Slot& slot)
{
    if (Yuvo::isEmpty (slot))
        return {};

    juce::ValueTree mapping (IDs::MAPPING);
    mapping.setProperty (IDs::id, createRandomId(), nullptr);

    if (const auto* movement = std::get_if<Yuvo::MovementSlot> (&slot))
    {
        constexpr int typeOfAxis[] = {MappingType::Roll, MappingType::Tilt, MappingType::Pan};
        mapping.setProperty (IDs::type, movement->axis < 3 ? typeOfAxis[movement->axis] : -1, nullptr);
        mapping.setProperty (IDs::center_value, movement->centerValue, nullptr);
        mapping.setProperty (IDs::points, curvePointsText (movement->points), nullptr);
        mapping.setProperty (IDs::curve_type, movement->curveType, nullptr);
        mapping.setProperty (IDs::aux_midi, auxMidiToString (movement->aux), nullptr);
    }
    else if (const auto* vibrato = std::get_if<Yuvo::VibratoSlot> (&slot))
    {
        mapping.setProperty (IDs::type, MappingType::Vibrato, nullptr);
        mapping.setProperty (IDs::sensitivity, vibratoSensitivityFromThreshold (vibrato->threshold), nullptr);
        mapping.setProperty (IDs::points, curvePointsText (vibrato->points), nullptr);
        mapping.setProperty (IDs::aux_midi, auxMidiToString (vibrato->aux), nullptr);
    }
    else if (const auto* tap = std::get_if<Yuvo::TapSlot> (&slot))
    {
        mapping.setProperty (IDs::type, MappingType::Tap, nullptr);
        mapping.setProperty (IDs::aux_midi, auxMidiToString (tap->aux), nullptr);

        if (tap->hasVelocityOutput)
            mapping.setProperty (IDs::tap_velocity_output_id, tap->velocityOutputId, nullptr);
    }
    else if (const auto* clickSlot = std::get_if<Yuvo::ClickSlot> (&slot))
    {
        mapping.setProperty (IDs::type, MappingType::Click, nullptr);
        mapping.setProperty (IDs::button_event, buttonEventToString (clickSlot->event), nullptr);
        mapping.setProperty (IDs::click_type, clickSlot->clickType, nullptr);
        mapping.setProperty (IDs::aux_midi, auxMidiToString (clickSlot->aux), nullptr);
    }

    return mapping;
}

juce::ValueTree valueTreeFromStandalonePreset (const Yuvo::StandalonePreset& record)
{
    juce::ValueTree preset (IDs::PRESET);
    preset.setProperty (IDs::id, createRandomId(), nullptr);
    preset.setProperty (IDs::custom_preset_name, record.name.toString(), nullptr);
    preset.setProperty (IDs::midi_channel, record.midiChannel, nullptr);
    preset.setProperty (IDs::active_by_default, record.activeByDefault, nullptr);
    preset.setProperty (IDs::tap_sensitivity, tapSensitivityFromThreshold (record.tap.threshold), nullptr);
    preset.setProperty (IDs::accumulative_movements, record.accumulativeMovements, nullptr);

    const std::pair<const juce::Identifier&, const Yuvo::OptionalMidiValue&> optionals[] = {
        {IDs::midi_bank_msb, record.bankMsb},
        {IDs::midi_bank_lsb, record.bankLsb},
        {IDs::midi_program, record.program},
    };

    for (const auto& [property, value] : optionals)
        if (value.has_value())
            preset.setProperty (property, *value, nullptr);

    for (const auto& slot : record.slots)
        if (auto mapping = convertSlotToMapping (slot); mapping.isValid())
            preset.appendChild (mapping, nullptr);

    return preset;
}

juce::ValueTree valueTreeFromYuvofrontPreset (const Yuvo::YuvofrontPreset& record)
{
    juce::ValueTree yuvofront (IDs::YUVOFRONT);
    yuvofront.setProperty (IDs::active_by_default, record.activeByDefault, nullptr);
    yuvofront.setProperty (IDs::tap_sensitivity, tapSensitivityFromThreshold (record.tap.threshold), nullptr);
    yuvofront.setProperty (IDs::accumulative_movements, record.accumulativeMovements, nullptr);

    for (const auto& slot : record.slots)
    {
        auto mapping = convertSlotToMapping (slot);

        if (!mapping.isValid())
            continue;

        const auto outputId = std::visit (
            [] (const auto& body) -> int
            {
                if constexpr (std::is_same_v<std::decay_t<decltype (body)>, std::monostate>)
                    return 0;
                else
                    return body.outputId;
            },
            slot);

        mapping.setProperty (IDs::yuvofront_output_id, outputId, nullptr);
        mapping.removeProperty (IDs::aux_midi, nullptr);
        yuvofront.appendChild (mapping, nullptr);
    }

    return yuvofront;
}

void populateButtonsFromCommandTable (juce::ValueTree parent, const Yuvo::ButtonCommandTable& table,
                                      juce::UndoManager* undoManager)
{
    using namespace Yuvo::ButtonEvents;

    for (int command = 1; command <= Yuvo::ButtonCommandTable::numCommands; ++command)
    {
        const auto& set = table.forCommand (command);

        for (const auto& event : set)
        {
            auto button = buttonWithId (parent, event.button);

            if (!button.isValid())
                continue;

            switch (event.event)
            {
                case press:
                    button.setProperty (IDs::is_momentary, true, undoManager);
                    button.setProperty (set.contains ({event.button, momentaryHoldRelease}) ? IDs::hold
                                                                                            : IDs::click,
                                        command, undoManager);
                    break;
                case longPress:
                    button.setProperty (IDs::hold, command, undoManager);
                    break;
                case click:
                    button.setProperty (IDs::click, command, undoManager);
                    break;
                case momentaryStart:
                case momentaryHoldRelease:
                case momentaryRelease:
                    button.setProperty (IDs::is_momentary, true, undoManager);
                    button.setProperty (IDs::hold, command, undoManager);
                    break;
                default:
                    break;
            }
        }
    }
}
