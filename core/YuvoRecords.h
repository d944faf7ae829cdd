#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <variant>

// The fixed records the controller stores and runs: presets with their eight mapping slots, the
// device settings and the table of button commands. Their packed byte form is in YuvoPacking.h.
namespace Yuvo
{
struct Version
{
    std::uint8_t major = 0;
    std::uint8_t minor = 0;
    std::uint8_t patch = 0;

    auto operator<=> (const Version&) const = default;

    juce::String toString() const { return juce::String::formatted ("%d.%d.%d", major, minor, patch); }
};

// A 17-byte name field: at most 16 bytes of UTF-8, zero-filled.
struct NameField
{
    static constexpr std::size_t size = 17;
    static constexpr std::size_t maxTextBytes = 16;

    std::array<std::uint8_t, size> bytes{};

    // Cut at the last whole UTF-8 character that fits into 16 bytes.
    static NameField fromString (const juce::String& text);

    // The bytes up to the first zero, read as UTF-8, or one character per byte where they are not.
    juce::String toString() const;

    bool operator== (const NameField&) const = default;
};

// Bank MSB, bank LSB and program: a value that a preset may leave unset.
using OptionalMidiValue = std::optional<std::uint8_t>;

// An optional integer to the controller's optional MIDI value, truncated to 8 bits.
OptionalMidiValue toOptionalMidiValue (std::optional<int> value);

struct AuxMidi
{
    static constexpr std::size_t size = 8;

    std::uint8_t status = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
    std::uint32_t reserved = 0;

    bool operator== (const AuxMidi&) const = default;
};

struct ButtonEvent
{
    static constexpr std::size_t size = 8;

    std::uint8_t button = 0;
    std::uint8_t event = 0;
    std::uint32_t reserved = 0;

    // Sets order and deduplicate events by button, then event.
    std::strong_ordering operator<=> (const ButtonEvent& other) const
    {
        if (auto byButton = button <=> other.button; byButton != 0)
            return byButton;

        return event <=> other.event;
    }

    bool operator== (const ButtonEvent& other) const
    {
        return button == other.button && event == other.event;
    }
};

namespace ButtonEvents
{
    constexpr std::uint8_t momentaryStart = 0;
    constexpr std::uint8_t press = 1;
    constexpr std::uint8_t longPress = 2;
    constexpr std::uint8_t momentaryHoldRelease = 3;
    constexpr std::uint8_t momentaryRelease = 5;
    constexpr std::uint8_t click = 6;
} // namespace ButtonEvents

// The events bound to one command: sorted, each once, room for three buttons with four events.
class ButtonEventSet
{
public:
    static constexpr std::size_t capacity = 12;

    enum class Insert
    {
        added,
        alreadyThere,
        full
    };

    Insert insert (ButtonEvent event);
    bool contains (ButtonEvent event) const;

    std::size_t size() const { return count; }
    bool empty() const { return count == 0; }
    const ButtonEvent* begin() const { return events.data(); }
    const ButtonEvent* end() const { return events.data() + count; }

    bool operator== (const ButtonEventSet& other) const;

private:
    std::array<ButtonEvent, capacity> events{};
    std::size_t count = 0;
};

enum class ButtonCommand : std::uint8_t
{
    nextPreset = 1,
    previousPreset = 2,
    resetMovements = 3,
    editMode = 5,
    activate = 6,
    showBattery = 7
};

// Entry k - 1 holds the events bound to command k.
struct ButtonCommandTable
{
    static constexpr int numCommands = 7;

    std::array<ButtonEventSet, numCommands> sets{};

    static bool isCommand (int command) { return command >= 1 && command <= numCommands; }
    ButtonEventSet& forCommand (int command) { return sets[static_cast<std::size_t> (command - 1)]; }
    const ButtonEventSet& forCommand (int command) const
    {
        return sets[static_cast<std::size_t> (command - 1)];
    }

    bool operator== (const ButtonCommandTable&) const = default;
};

struct TapSettings
{
    static constexpr std::size_t size = 12;

    float first = 0.08f;
    float threshold = 0.7f;
    float third = 0.05f;

    bool operator== (const TapSettings&) const = default;
};

using CurvePoints = std::array<float, 8>;

struct MovementSlot
{
    static constexpr std::size_t size = 56;

    std::uint8_t outputId = 0;
    std::uint8_t axis = 0; // 1 tilt, 2 pan, 0 roll
    float centerValue = 0.0f;
    CurvePoints points{};
    std::uint8_t curveType = 0;
    AuxMidi aux;
    float angle = 0.0f;

    bool operator== (const MovementSlot&) const = default;
};

struct VibratoSlot
{
    static constexpr std::size_t size = 48;

    std::uint8_t outputId = 0;
    float threshold = 0.0f;
    CurvePoints points{};
    AuxMidi aux;

    bool operator== (const VibratoSlot&) const = default;
};

struct TapSlot
{
    static constexpr std::size_t size = 12;

    std::uint8_t outputId = 0;
    std::uint8_t velocityOutputId = 0;
    bool hasVelocityOutput = false;
    AuxMidi aux;

    bool operator== (const TapSlot&) const = default;
};

struct ClickSlot
{
    static constexpr std::size_t size = 20;

    std::uint8_t outputId = 0;
    std::uint8_t clickType = 0;
    ButtonEvent event;
    AuxMidi aux;

    bool operator== (const ClickSlot&) const = default;
};

// The alternative's index is the slot kind on the wire: 0 empty, 1 to 4 the four slot records.
using Slot = std::variant<std::monostate, MovementSlot, VibratoSlot, TapSlot, ClickSlot>;

constexpr std::size_t numSlots = 8;
using Slots = std::array<Slot, numSlots>;

inline bool isEmpty (const Slot& slot)
{
    return std::holds_alternative<std::monostate> (slot);
}

struct StandalonePreset
{
    NameField name;
    std::uint8_t reserved1 = 0;
    std::uint8_t reserved2 = 0;
    bool accumulativeMovements = false;
    bool activeByDefault = false;
    std::uint8_t midiChannel = 0;
    OptionalMidiValue bankMsb;
    OptionalMidiValue bankLsb;
    OptionalMidiValue program;
    TapSettings tap;
    Slots slots{};

    bool operator== (const StandalonePreset&) const = default;
};

struct PresetSlots
{
    std::uint8_t presetNumber = 0;
    bool active = false;
    bool accumulativeMovements = false;
    std::uint8_t midiChannel = 0;
    OptionalMidiValue bankMsb;
    OptionalMidiValue bankLsb;
    OptionalMidiValue program;
    TapSettings tap;
    Slots slots{};

    bool operator== (const PresetSlots&) const = default;
};

struct YuvofrontPreset
{
    std::uint8_t first = 0;
    bool accumulativeMovements = false;
    bool activeByDefault = false;
    TapSettings tap;
    Slots slots{};

    bool operator== (const YuvofrontPreset&) const = default;
};

struct DeviceSettings
{
    NameField name;
    std::uint8_t orientation = 0; // 1 right hand, anything else left
    float brightness = 0.4f;
    float second = 0.05f;
    ButtonCommandTable commands;

    bool operator== (const DeviceSettings&) const = default;
};
} // namespace Yuvo
