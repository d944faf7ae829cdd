#include "core/Utf8Check.h"

#include <algorithm>

bool isWellFormedUtf8 (const char* text, std::size_t length) noexcept
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (text);

    for (std::size_t i = 0; i < length;)
    {
        const auto lead = bytes[i];

        if (lead == 0)
            return false;

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        // The lead byte fixes the sequence length and the smallest code point it may carry.
        std::size_t extra = 0;
        char32_t codePoint = 0;
        char32_t smallest = 0;

        if ((lead & 0xE0) == 0xC0)
        {
            extra = 1;
            codePoint = lead & 0x1Fu;
            smallest = 0x80;
        }
        else if ((lead & 0xF0) == 0xE0)
        {
            extra = 2;
            codePoint = lead & 0x0Fu;
            smallest = 0x800;
        }
        else if ((lead & 0xF8) == 0xF0)
        {
            extra = 3;
            codePoint = lead & 0x07u;
            smallest = 0x10000;
        }
        else
        {
            return false;
        }

        if (length - i <= extra)
            return false;

        for (std::size_t k = 1; k <= extra; ++k)
        {
            const auto next = bytes[i + k];
            if ((next & 0xC0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (next & 0x3Fu);
        }

        if (codePoint < smallest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return false;

        i += extra + 1;
    }

    return true;
}

juce::String stringFromOutside (const char* text, std::size_t length)
{
    const auto end = std::find (text, text + length, '\0');
    const auto size = static_cast<std::size_t> (end - text);

    if (isWellFormedUtf8 (text, size))
        return juce::String::fromUTF8 (text, static_cast<int> (size));

    juce::String latin;
    latin.preallocateBytes (2 * size);
    for (auto it = text; it != end; ++it)
        latin += static_cast<juce::juce_wchar> (static_cast<unsigned char> (*it));

    return latin;
}

std::optional<juce::String> wellFormedTextFromOutside (const char* text, std::size_t length)
{
    constexpr std::size_t markSize = 3;
    if (length >= markSize && std::equal (text, text + markSize, "\xEF\xBB\xBF"))
    {
        text += markSize;
        length -= markSize;
    }

    if (!isWellFormedUtf8 (text, length))
        return std::nullopt;

    return juce::String::fromUTF8 (text, static_cast<int> (length));
}
