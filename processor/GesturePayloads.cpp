#include "processor/GesturePayloads.h"

#include "core/BezierPoints.h"
#include "core/IdentifiersModel.h"
#include "core/Log.h"
#include "core/MappingText.h"
#include "core/SharedTables.h"
#include "processor/KestrovaAudioProcessor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace
{
constexpr int firstMappingKey = 16;
constexpr std::size_t maxMappings = 8;
constexpr int triggerResetDelayMs = 100;

// The mapping's click events, as the click editor names them.
enum ClickEvent : std::uint8_t
{
    momentoggle = 1,
    longPress = 2,
    momentary = 3,
    click = 6
};

enum ClickType
{
    trigger = 1,
    latching = 2
};

enum class KeyStroke
{
    none,
    full,
    down,
    up
};

// The controller's button event code carried in a value. A value whose integer part is not a byte
// (or that is no number) names no event, rather than converting to whatever the machine makes of it.
std::optional<std::uint8_t> eventCodeOf (float value)
{
    if (!(value > -1.0f && value < 256.0f))
        return std::nullopt;
    return static_cast<std::uint8_t> (static_cast<int> (value));
}

std::uint8_t mappingEventOf (const juce::ValueTree& mapping)
{
    return decodeButtonEvent (mapping[IDs::button_event].toString()).event;
}

bool isMomentaryEvent (std::uint8_t mappingEvent)
{
    return mappingEvent == momentoggle || mappingEvent == momentary;
}

KeyStroke keyStrokeFor (std::uint8_t mappingEvent, std::uint8_t code)
{
    if ((code == click || code == longPress) && code == mappingEvent)
        return KeyStroke::full;
    if (code == 1 && isMomentaryEvent (mappingEvent))
        return KeyStroke::down;
    if ((code == 0 || code == 3 || code == 5) && isMomentaryEvent (mappingEvent))
        return KeyStroke::up;
    return KeyStroke::none;
}

// Parameters are normalised: a curve reaching past its ends, or a tap or vibrato value out of range,
// still moves the parameter only within 0 to 1, and something that is no number moves nothing.
void setParameter (juce::AudioProcessorParameter& parameter, float value)
{
    if (std::isfinite (value))
        parameter.setValue (std::clamp (value, 0.0f, 1.0f));
}

void toggle (juce::AudioProcessorParameter& parameter)
{
    parameter.setValue (parameter.getValue() > 0.0f ? 0.0f : 1.0f);
}
} // namespace

GesturePayloads::GesturePayloads (KestrovaAudioProcessor& processor)
    : owner (processor)
{
}

void GesturePayloads::handleKestrovaPayload (const Yuvo::GesturePayload& payload)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (owner.ignorePayloads)
        return;

    // Only the first eight mappings have keys.
    std::array<juce::ValueTree, maxMappings> mappings;
    std::size_t count = 0;
    for (const auto& child : owner.getCurrentPreset())
    {
        if (!child.hasType (IDs::MAPPING))
            continue;
        mappings[count++] = child;
        if (count == mappings.size())
            break;
    }

    for (std::size_t i = 0; i < count; ++i)
    {
        auto& mapping = mappings[i];
        const auto key = static_cast<int> (i) + firstMappingKey;

        for (const auto& pair : payload)
        {
            if (pair.key != key || !std::isfinite (pair.value))
                continue;

            if (auto* parameter = getPluginParameter (mapping))
                updatePluginParam (mapping, *parameter, pair.value);

            if (mapping.hasProperty (IDs::key_command))
                playKeyCommand (mapping, pair.value);

            if ((int) mapping[IDs::type] != MappingType::Click)
                mapping.setProperty (IDs::display_norm_t, (double) pair.value, nullptr);
        }
    }
}

juce::AudioProcessorParameter* GesturePayloads::getPluginParameter (const juce::ValueTree& mapping) const
{
    // A controller's front preset is edited without a plug-in of its own.
    const auto preset = mapping.getParent();
    if (!preset.hasType (IDs::PRESET) || !mapping.hasProperty (IDs::parameter_id))
        return nullptr;

    const auto node = owner.presetGraph.getNodeForPreset (preset);
    auto* instance =
        node != nullptr ? dynamic_cast<juce::AudioPluginInstance*> (node->getProcessor()) : nullptr;
    if (instance == nullptr)
        return nullptr;

    const auto& parameters = instance->getParameters();
    const auto index = (double) mapping[IDs::parameter_id];
    if (!(index >= 0.0 && index < (double) parameters.size()))
        return nullptr;
    return parameters[(int) index];
}

void GesturePayloads::updatePluginParam (const juce::ValueTree& mapping,
                                         juce::AudioProcessorParameter& parameter, float value) const
{
    switch ((int) mapping[IDs::type])
    {
        case MappingType::Tilt:
        case MappingType::Pan:
        case MappingType::Roll:
        {
            const BezierPoints points (mapping[IDs::points].toString());
            const auto curveType = static_cast<std::uint8_t> ((int) mapping[IDs::curve_type]);
            setParameter (parameter, mapThroughCurve (value, points, curveType).y);
            return;
        }
        case MappingType::Click:
            break;
        default:
            setParameter (parameter, value);
            return;
    }

    const auto code = eventCodeOf (value);
    if (!code)
        return;

    switch (mappingEventOf (mapping))
    {
        case click:
        case longPress:
            if (*code != mappingEventOf (mapping))
                return;
            if ((int) mapping[IDs::click_type] == trigger)
            {
                parameter.setValue (1.0f);
                scheduleTriggerReset (mapping);
            }
            else if ((int) mapping[IDs::click_type] == latching)
            {
                toggle (parameter);
            }
            return;
        case momentoggle:
            if (*code == 1 || *code == 3 || *code == 5)
                toggle (parameter);
            return;
        case momentary:
            if (*code == 0 || *code == 1 || *code == 3 || *code == 5)
                toggle (parameter);
            return;
        default:
            return;
    }
}

void GesturePayloads::scheduleTriggerReset (const juce::ValueTree& mapping) const
{
    // Looked up again when due: the mapping, its plug-in or the processor may be gone by then.
    owner.services.executor->postAfter (triggerResetDelayMs,
                                        [weak = juce::WeakReference<KestrovaAudioProcessor> (&owner), mapping]
                                        {
                                            if (weak == nullptr)
                                                return;
                                            if (auto* parameter =
                                                    weak->gesturePayloads.getPluginParameter (mapping))
                                                parameter->setValue (0.0f);
                                        });
}

void GesturePayloads::playKeyCommand (const juce::ValueTree& mapping, float value)
{
    const auto code = eventCodeOf (value);
    if (!code)
        return;

    const auto stroke = keyStrokeFor (mappingEventOf (mapping), *code);
    const auto key = juce::KeyPress::createFromDescription (mapping[IDs::key_command].toString());
    if (stroke == KeyStroke::none || !key.isValid())
        return;

    owner.services.executor->post (
        [weak = juce::WeakReference<KestrovaAudioProcessor> (&owner), key, stroke, generation = keyGeneration]
        {
            if (weak == nullptr || generation != weak->gesturePayloads.keyGeneration)
                return;

            auto& self = weak->gesturePayloads;
            auto keyboard = weak->services.keyboard;
            if (keyboard == nullptr)
            {
                if (!self.missingKeyboardLogged)
                    logMessage ("Key commands are not sent: this program has no keyboard output");
                self.missingKeyboardLogged = true;
                return;
            }

            if (stroke != KeyStroke::up)
                keyboard->press (key);
            if (stroke != KeyStroke::down)
                keyboard->release (key);
        });
}

void GesturePayloads::releaseHeldKeys()
{
    ++keyGeneration;
    if (auto keyboard = owner.services.keyboard)
        keyboard->releaseHeldKeys();
}
