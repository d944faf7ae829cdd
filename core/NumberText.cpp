#include "core/NumberText.h"

#include <charconv>
#include <cmath>

float readFloat (const juce::String& text)
{
    // White space is skipped on the raw bytes: the framework's trimming copies the string, and that
    // copy overruns its buffer when the text holds malformed UTF-8.
    const auto* begin = text.toRawUTF8();
    const auto* end = begin + text.getNumBytesAsUTF8();
    while (begin != end && juce::CharacterFunctions::isWhitespace (*begin))
        ++begin;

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
