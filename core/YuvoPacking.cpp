#include "core/YuvoPacking.h"

#include "core/Log.h"

namespace Yuvo
{
namespace
{
    void writeAux (const AuxMidi& aux, ByteWriter& out)
    {
        out.u8 (aux.status);
        out.u8 (aux.data1);
        out.u8 (aux.data2);
        out.zeros (1);
        out.u32 (aux.reserved);
    }

    AuxMidi readAux (ByteReader& in)
    {
        AuxMidi aux;
        aux.status = in.u8();
        aux.data1 = in.u8();
        aux.data2 = in.u8();
        in.skip (1);
        aux.reserved = in.u32();
        return aux;
    }

    void writeButtonEvent (const ButtonEvent& event, ByteWriter& out)
    {
        out.u8 (event.button);
        out.u8 (event.event);
        out.zeros (2);
        out.u32 (event.reserved);
    }

    ButtonEvent readButtonEvent (ByteReader& in)
    {
        ButtonEvent event;
        event.button = in.u8();
        event.event = in.u8();
        in.skip (2);
        event.reserved = in.u32();
        return event;
    }

    void writePoints (const CurvePoints& points, ByteWriter& out)
    {
        for (auto value : points)
            out.f32 (value);
    }

    CurvePoints readPoints (ByteReader& in)
    {
        CurvePoints points{};
        for (auto& value : points)
            value = in.f32();
        return points;
    }

    void writeOptional (OptionalMidiValue value, ByteWriter& out)
    {
        out.u8 (value.value_or (0));
        out.u8 (value.has_value() ? 1 : 0);
    }

    OptionalMidiValue readOptional (ByteReader& in)
    {
        const auto value = in.u8();
        const auto present = in.u8();
        return present != 0 ? OptionalMidiValue (value) : std::nullopt;
    }

    void writeTap (const TapSettings& tap, ByteWriter& out)
    {
        out.f32 (tap.first);
        out.f32 (tap.threshold);
        out.f32 (tap.third);
    }

    TapSettings readTap (ByteReader& in)
    {
        TapSettings tap;
        tap.first = in.f32();
        tap.threshold = in.f32();
        tap.third = in.f32();
        return tap;
    }

    void writeSlotBody (const MovementSlot& slot, ByteWriter& out)
    {
        out.u8 (slot.outputId);
        out.u8 (slot.axis);
        out.zeros (2);
        out.f32 (slot.centerValue);
        writePoints (slot.points, out);
        out.u8 (slot.curveType);
        out.zeros (3);
        writeAux (slot.aux, out);
        out.f32 (slot.angle);
    }

    void writeSlotBody (const VibratoSlot& slot, ByteWriter& out)
    {
        out.u8 (slot.outputId);
        out.zeros (3);
        out.f32 (slot.threshold);
        writePoints (slot.points, out);
        writeAux (slot.aux, out);
    }

    void writeSlotBody (const TapSlot& slot, ByteWriter& out)
    {
        out.u8 (slot.outputId);
        out.u8 (slot.velocityOutputId);
        out.boolean (slot.hasVelocityOutput);
        out.zeros (1);
        writeAux (slot.aux, out);
    }

    void writeSlotBody (const ClickSlot& slot, ByteWriter& out)
    {
        out.u8 (slot.outputId);
        out.u8 (slot.clickType);
        out.zeros (2);
        writeButtonEvent (slot.event, out);
        writeAux (slot.aux, out);
    }

    Slot readSlotBody (std::uint8_t kind, ByteReader& in)
    {
        switch (kind)
        {
            case 1:
            {
                MovementSlot slot;
                slot.outputId = in.u8();
                slot.axis = in.u8();
                in.skip (2);
                slot.centerValue = in.f32();
                slot.points = readPoints (in);
                slot.curveType = in.u8();
                in.skip (3);
                slot.aux = readAux (in);
                slot.angle = in.f32();
                return slot;
            }
            case 2:
            {
                VibratoSlot slot;
                slot.outputId = in.u8();
                in.skip (3);
                slot.threshold = in.f32();
                slot.points = readPoints (in);
                slot.aux = readAux (in);
                return slot;
            }
            case 3:
            {
                TapSlot slot;
                slot.outputId = in.u8();
                slot.velocityOutputId = in.u8();
                slot.hasVelocityOutput = in.boolean();
                in.skip (1);
                slot.aux = readAux (in);
                return slot;
            }
            case 4:
            {
                ClickSlot slot;
                slot.outputId = in.u8();
                slot.clickType = in.u8();
                in.skip (2);
                slot.event = readButtonEvent (in);
                slot.aux = readAux (in);
                return slot;
            }
            default:
                return std::monostate{};
        }
    }

    // A preset's slot list follows its header; the record is dropped when either ends early.
    template <typename Preset>
    std::optional<Preset> withSlots (Preset preset, ByteReader& in, const char* record)
    {
        if (!in.ok())
        {
            logMessage ("Dropped {}: shorter than its header", record);
            return std::nullopt;
        }

        auto slots = unpackSlots (in);

        if (!slots.has_value())
            return std::nullopt;

        preset.slots = *slots;
        return preset;
    }
} // namespace

bool packSlots (const Slots& slots, ByteWriter& out)
{
    for (const auto& slot : slots)
    {
        if (isEmpty (slot))
            continue;

        out.u8 (static_cast<std::uint8_t> (slot.index()));
        std::visit (
            [&out] (const auto& body)
            {
                if constexpr (!std::is_same_v<std::decay_t<decltype (body)>, std::monostate>)
                    writeSlotBody (body, out);
            },
            slot);
    }

    return out.ok();
}

bool packPreset (const StandalonePreset& preset, ByteWriter& out)
{
    out.put (preset.name.bytes);
    out.u8 (preset.reserved1);
    out.u8 (preset.reserved2);
    out.boolean (preset.accumulativeMovements);
    out.boolean (preset.activeByDefault);
    out.u8 (preset.midiChannel);
    writeOptional (preset.bankMsb, out);
    writeOptional (preset.bankLsb, out);
    writeOptional (preset.program, out);
    writeTap (preset.tap, out);
    return packSlots (preset.slots, out);
}

bool packPresetSlots (const PresetSlots& preset, ByteWriter& out)
{
    out.u8 (preset.presetNumber);
    out.boolean (preset.active);
    out.boolean (preset.accumulativeMovements);
    out.u8 (preset.midiChannel);
    writeOptional (preset.bankMsb, out);
    writeOptional (preset.bankLsb, out);
    writeOptional (preset.program, out);
    writeTap (preset.tap, out);
    return packSlots (preset.slots, out);
}

bool packYuvofrontPreset (const YuvofrontPreset& preset, ByteWriter& out)
{
    out.u8 (preset.first);
    out.boolean (preset.accumulativeMovements);
    out.boolean (preset.activeByDefault);
    writeTap (preset.tap, out);
    return packSlots (preset.slots, out);
}

bool packButtonCommandTable (const ButtonCommandTable& table, ByteWriter& out)
{
    for (const auto& set : table.sets)
    {
        out.u8 (static_cast<std::uint8_t> (set.size()));

        for (const auto& event : set)
            writeButtonEvent (event, out);
    }

    return out.ok();
}

bool packSettings (const DeviceSettings& settings, ByteWriter& out)
{
    out.put (settings.name.bytes);
    out.u8 (settings.orientation);
    out.f32 (settings.brightness);
    out.f32 (settings.second);
    return packButtonCommandTable (settings.commands, out);
}

std::optional<Slots> unpackSlots (ByteReader& in)
{
    Slots slots{};
    std::size_t next = 0;

    while (!in.atEnd())
    {
        const auto kind = in.u8();

        // Without a known kind there is no length to step over its body.
        if (kind < 1 || kind > 4)
        {
            logMessage ("Dropped slot list: unknown slot kind {} at slot {}", kind, next);
            return std::nullopt;
        }

        if (next == numSlots)
        {
            logMessage ("Dropped slot list: more than {} slots", numSlots);
            return std::nullopt;
        }

        auto slot = readSlotBody (kind, in);

        if (!in.ok())
        {
            logMessage ("Dropped slot list: slot {} of kind {} ends early", next, kind);
            return std::nullopt;
        }

        slots[next++] = slot;
    }

    return slots;
}

std::optional<ButtonCommandTable> unpackButtonCommandTable (ByteReader& in)
{
    ButtonCommandTable table;

    for (int command = 1; command <= ButtonCommandTable::numCommands; ++command)
    {
        const auto count = in.u8();

        if (!in.ok())
        {
            logMessage ("Dropped button command table: group {} is missing", command);
            return std::nullopt;
        }

        if (count > ButtonEventSet::capacity)
        {
            logMessage ("Dropped button command table: group {} holds {} events", command, count);
            return std::nullopt;
        }

        for (int i = 0; i < count; ++i)
        {
            const auto event = readButtonEvent (in);

            if (!in.ok())
            {
                logMessage ("Dropped button command table: group {} ends early", command);
                return std::nullopt;
            }

            table.forCommand (command).insert (event);
        }
    }

    return table;
}

std::optional<StandalonePreset> decodeStandalonePreset (ByteReader& in)
{
    StandalonePreset preset;
    preset.name.bytes = in.array<NameField::size>();
    preset.reserved1 = in.u8();
    preset.reserved2 = in.u8();
    preset.accumulativeMovements = in.boolean();
    preset.activeByDefault = in.boolean();
    preset.midiChannel = in.u8();
    preset.bankMsb = readOptional (in);
    preset.bankLsb = readOptional (in);
    preset.program = readOptional (in);
    preset.tap = readTap (in);
    return withSlots (preset, in, "standalone preset");
}

std::optional<YuvofrontPreset> decodeYuvofrontPreset (ByteReader& in)
{
    YuvofrontPreset preset;
    preset.first = in.u8();
    preset.accumulativeMovements = in.boolean();
    preset.activeByDefault = in.boolean();
    preset.tap = readTap (in);
    return withSlots (preset, in, "Yuvofront record");
}

std::optional<DeviceSettings> decodeDeviceSettings (ByteReader& in)
{
    DeviceSettings settings;
    settings.name.bytes = in.array<NameField::size>();
    settings.orientation = in.u8();
    settings.brightness = in.f32();
    settings.second = in.f32();

    if (!in.ok())
    {
        logMessage ("Dropped settings record: shorter than its head");
        return std::nullopt;
    }

    auto commands = unpackButtonCommandTable (in);

    if (!commands.has_value())
        return std::nullopt;

    settings.commands = *commands;
    return settings;
}
} // namespace Yuvo
