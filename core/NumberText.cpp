#include "core/NumberText.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace
{
// The text's bytes from its first character that is not white space. Skipped on the raw bytes: the
// framework's trimming copies the string, and that copy overruns its buffer when the text holds
// malformed UTF-8.
std::pair<const char*, const char*> afterWhitespace (const juce::String& text)
{
    const auto* begin = text.toRawUTF8();
    const auto* end = begin + text.getNumBytesAsUTF8();
    while (begin != end && juce::CharacterFunctions::isWhitespace (*begin))
        ++begin;
    return {begin, end};
}
} // namespace

float readFloat (const juce::String& text)
{
    auto [begin, end] = afterWhitespace (text);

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

    // A double beyond float's range has no float to become.
    const auto number = static_cast<double> (value);
    return std::abs (number) <= std::numeric_limits<float>::max() ? static_cast<float> (number) : 0.0f;
}

int readInt (const juce::String& text, int fallback)
{
    const auto [begin, end] = afterWhitespace (text);

    int value = 0;
    const auto [last, error] = std::from_chars (begin, end, value);
    return error == std::errc() && last != begin ? value : fallback;
}

int readInt (const juce::var& value, int fallback)
{
    if (value.isInt() || value.isBool())
        return static_cast<int> (value);

    if (value.isInt64())
    {
        const auto number = static_cast<juce::int64> (value);
        return number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max()
                   ? static_cast<int> (number)
                   : fallback;
    }

    if (value.isDouble())
    {
        // Truncation toward zero is defined only for what lands inside int's range.
        const auto number = static_cast<double> (value);
        constexpr auto below = static_cast<double> (std::numeric_limits<int>::min()) - 1.0;
        constexpr auto above = static_cast<double> (std::numeric_limits<int>::max()) + 1.0;
        return number > below && number < above ? static_cast<int> (number) : fallback;
    }

    if (value.isString())
        return readInt (value.toString(), fallback);

    return fallback;
}
