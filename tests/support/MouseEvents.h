#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// A mouse event on the component as the framework would deliver it; with pressedAt, part of a drag
// that began there.
inline juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position,
                                      juce::ModifierKeys modifiers = {},
                                      std::optional<juce::Point<float>> pressedAt = {}, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return {juce::Desktop::getInstance().getMainMouseSource(),
            position,
            modifiers,
            juce::MouseInputSource::defaultPressure,
            juce::MouseInputSource::defaultOrientation,
            juce::MouseInputSource::defaultRotation,
            juce::MouseInputSource::defaultTiltX,
            juce::MouseInputSource::defaultTiltY,
            &component,
            &component,
            now,
            pressedAt.value_or (position),
            now,
            clicks,
            pressedAt.has_value()};
}
