#include "core/ModelViews.h"

#include "core/IdentifiersBluetooth.h"
#include "core/IdentifiersModel.h"
#include "core/MappingText.h"
#include "core/NumberText.h"
#include "core/SavedTreeReader.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace
{
bool isSpace (char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Whether the text, white space aside, is the word in any case.
bool isWord (const char* begin, const char* end, const char* word)
{
    while (begin != end && isSpace (*begin))
        ++begin;
    while (end != begin && isSpace (end[-1]))
        --end;
    for (; begin != end && *word != 0; ++begin, ++word)
        if (std::tolower (static_cast<unsigned char> (*begin)) != *word)
            return false;
    return begin == end && *word == 0;
}

// A flag as the framework reads it: a number other than zero, "true" or "yes". A text counts by its
// leading integer however long it is; the framework's conversion wraps a long one round (2^32 reads 0).
bool readBool (const juce::var& value)
{
    if (!value.isString())
        return static_cast<bool> (value);

    const auto text = value.toString();
    const auto* begin = text.toRawUTF8();
    const auto* end = begin + text.getNumBytesAsUTF8();

    auto* digits = begin;
    while (digits != end && isSpace (*digits))
        ++digits;
    if (digits != end && *digits == '-')
        ++digits;
    for (; digits != end && *digits >= '0' && *digits <= '9'; ++digits)
        if (*digits != '0')
            return true;

    return isWord (begin, end, "true") || isWord (begin, end, "yes");
}

// A real number; 0 for anything that is none or not finite.
double readDouble (const juce::var& value)
{
    if (value.isString())
    {
        const auto text = value.toString();
        const auto* begin = text.toRawUTF8();
        const auto* end = begin + text.getNumBytesAsUTF8();
        while (begin != end && isSpace (*begin))
            ++begin;
        if (begin != end && *begin == '+')
            ++begin;
        double number = 0.0;
        const auto [last, error] = std::from_chars (begin, end, number);
        return error == std::errc() && last != begin && std::isfinite (number) ? number : 0.0;
    }

    const auto number = static_cast<double> (value);
    return std::isfinite (number) ? number : 0.0;
}

std::optional<float> readOptionalFloat (const juce::ValueTree& node, const juce::Identifier& property)
{
    return node.hasProperty (property) ? std::optional (readFloat (node[property])) : std::nullopt;
}

std::optional<int> readOptionalInt (const juce::ValueTree& node, const juce::Identifier& property)
{
    if (!node.hasProperty (property))
        return std::nullopt;
    // No int is this far out: the fallback says "no integer".
    constexpr auto none = std::numeric_limits<int>::min();
    const auto value = readInt (node[property], none);
    return value != none ? std::optional (value) : std::nullopt;
}
} // namespace

namespace model
{
//==============================================================================
bool Root::sidebarVisible() const
{
    return readBool (node[IDs::sidebar_visible]);
}

bool Root::bluetoothOverlayVisible() const
{
    return readBool (node[IDs::bluetooth_overlay_visible]);
}

bool Root::analyticsEnabled() const
{
    return readBool (node[IDs::analytics_enabled]);
}

std::optional<int> Root::bluetoothStatus() const
{
    return node.hasProperty (IDs::bluetooth_status) ? std::optional (readInt (node[IDs::bluetooth_status]))
                                                    : std::nullopt;
}

bool Root::hasVirtualMidiDriver() const
{
    return node.hasProperty (IDs::virtual_midi_driver_version);
}

//==============================================================================
juce::String Preset::id() const
{
    return node[IDs::id].toString();
}

bool Preset::activeByDefault() const
{
    return readBool (node[IDs::active_by_default]);
}

bool Preset::openByDefault() const
{
    return readBool (node[IDs::open_by_default]);
}

bool Preset::accumulativeMovements() const
{
    return readBool (node[IDs::accumulative_movements]);
}

bool Preset::mappingsVisibleInSidebar() const
{
    return readBool (node[IDs::mappings_visible_in_sidebar]);
}

std::optional<float> Preset::tapSensitivity() const
{
    return readOptionalFloat (node, IDs::tap_sensitivity);
}

std::optional<int> Preset::midiChannel() const
{
    const auto channel = readOptionalInt (node, IDs::midi_channel);
    return channel && *channel >= 0 && *channel <= 15 ? channel : std::nullopt;
}

juce::ValueTree Preset::plugin() const
{
    return node.getChildWithName (IDs::PLUGIN);
}

//==============================================================================
juce::String Plugin::identifier() const
{
    return node[IDs::id].toString();
}

juce::String Plugin::name() const
{
    return node[IDs::name].toString();
}

juce::String Plugin::version() const
{
    return node[IDs::version].toString();
}

bool Plugin::hasSavedState() const
{
    return node.hasProperty (IDs::state);
}

std::optional<juce::MemoryBlock> Plugin::savedState() const
{
    return hasSavedState() ? decodeMemoryBlockText (node[IDs::state].toString()) : std::nullopt;
}

//==============================================================================
int Mapping::type() const
{
    return readInt (node[IDs::type]);
}

std::uint8_t Mapping::curveType() const
{
    return static_cast<std::uint8_t> (readInt (node[IDs::curve_type]));
}

int Mapping::clickType() const
{
    return readInt (node[IDs::click_type]);
}

std::optional<int> Mapping::parameterIndex() const
{
    const auto index = readOptionalInt (node, IDs::parameter_id);
    return index && *index >= 0 ? index : std::nullopt;
}

juce::String Mapping::parameterName() const
{
    return node[IDs::parameter_name].toString();
}

int Mapping::controllerSlot() const
{
    return readInt (node[IDs::yuvo_id]);
}

int Mapping::yuvofrontOutputId() const
{
    return readInt (node[IDs::yuvofront_output_id]);
}

int Mapping::tapVelocityOutputId() const
{
    return readInt (node[IDs::tap_velocity_output_id]);
}

float Mapping::displayValue() const
{
    return readFloat (node[IDs::display_norm_t]);
}

double Mapping::centerValue() const
{
    return readDouble (node[IDs::center_value]);
}

float Mapping::sensitivity() const
{
    return readFloat (node[IDs::sensitivity]);
}

std::optional<float> Mapping::tapSensitivity() const
{
    return readOptionalFloat (node, IDs::tap_sensitivity);
}

bool Mapping::mute() const
{
    return readBool (node[IDs::mute]);
}

bool Mapping::solo() const
{
    return readBool (node[IDs::solo]);
}

bool Mapping::curveViewVisible() const
{
    return readBool (node[IDs::curve_view_visible]);
}

bool Mapping::isMidiLearning() const
{
    return readBool (node[IDs::midi_learn]);
}

bool Mapping::isParameterLearning() const
{
    return readBool (node[IDs::speed_mapping]);
}

BezierPoints Mapping::points() const
{
    return BezierPoints (node[IDs::points].toString());
}

Yuvo::ButtonEvent Mapping::buttonEvent() const
{
    return decodeButtonEvent (node[IDs::button_event].toString());
}

Yuvo::AuxMidi Mapping::auxMidi() const
{
    return decodeAuxMidi (node[IDs::aux_midi].toString());
}

std::optional<juce::String> Mapping::keyCommand() const
{
    return node.hasProperty (IDs::key_command) ? std::optional (node[IDs::key_command].toString())
                                               : std::nullopt;
}

//==============================================================================
juce::String Controller::address() const
{
    return node[IDs::address].toString();
}

bool Controller::selected() const
{
    return readBool (node[IDs::selected]);
}

bool Controller::active() const
{
    return readBool (node[IDs::active]);
}

bool Controller::settingsVisible() const
{
    return readBool (node[IDs::settings_visible]);
}

bool Controller::isSendingSlots() const
{
    return readBool (node[IDs::is_sending_slots]);
}

int Controller::orientation() const
{
    return readInt (node[IDs::orientation]);
}

std::optional<float> Controller::tapSensitivity() const
{
    return readOptionalFloat (node, IDs::tap_sensitivity);
}

juce::String Controller::editing() const
{
    return node[IDs::editing].toString();
}

//==============================================================================
int Button::id() const
{
    return readInt (node[IDs::id]);
}

bool Button::isMomentary() const
{
    return readBool (node[IDs::is_momentary]);
}

std::optional<int> Button::click() const
{
    return readOptionalInt (node, IDs::click);
}

std::optional<int> Button::hold() const
{
    return readOptionalInt (node, IDs::hold);
}

//==============================================================================
juce::String BluetoothDevice::address() const
{
    return node[IDs::address].toString();
}

juce::String BluetoothDevice::name() const
{
    return node[IDs::name].toString();
}

bool BluetoothDevice::autoconnect() const
{
    return readBool (node[IDs::autoconnect]);
}

bool BluetoothDevice::isConnected() const
{
    return readBool (node[IDs::is_connected]);
}

bool BluetoothDevice::isAvailable() const
{
    return readBool (node[IDs::is_available]);
}

std::uint32_t BluetoothDevice::lastSeen() const
{
    return static_cast<std::uint32_t> (readInt (node[IDs::last_seen]));
}
} // namespace model
