#pragma once

#include "core/IdentifiersModel.h"

// A button node's click, hold and momentary setting in one text, for comparing whole rows at once.
inline juce::String describeButton (const juce::ValueTree& button)
{
    return button[IDs::click].toString() + "/" + button[IDs::hold].toString() + "/" +
           button[IDs::is_momentary].toString();
}
