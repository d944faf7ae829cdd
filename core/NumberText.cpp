#include "core/NumberText.h"

#include <charconv>
#include <cmath>

float readFloat (const juce::String& text)
{
    const auto trimmed = text.trimStart();
    const auto* begin = trimmed.toRawUTF8();
    const auto* end = begin + trimmed.getNumBytesAsUTF8();

    if (begin != end && *begin == '+')
        ++begin;

    // Not the framework's parser: it overflows a signed exponent on texts like "1e99999999999".
    float value = 0.0f;
    const auto [last, error] = std::from_chars (begin, end, value);

    if (error != std::errc() || last == begin || !std::isfinite (value))
        return 0.0f;

    return value;
}

float readFloat (const juce::var& value)
{
    if (value.isString())
        return readFloat (value.toString());

    const auto number = static_cast<double> (value);
    return std::isfinite (number) ? static_cast<float> (number) : 0.0f;
}
