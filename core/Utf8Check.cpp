#include "core/Utf8Check.h"

#include <algorithm>
#include <string>

namespace
{
// How a sequence starts: its length and the smallest code point it may carry; a length of 0 for a
// byte that starts none.
struct Lead
{
    std::size_t length = 0;
    char32_t bits = 0;
    char32_t smallest = 0;
};

Lead readLead (unsigned char lead) noexcept
{
    if (lead < 0x80)
        return {1, lead, 0};
    if ((lead & 0xE0) == 0xC0)
        return {2, lead & 0x1Fu, 0x80};
    if ((lead & 0xF0) == 0xE0)
        return {3, lead & 0x0Fu, 0x800};
    if ((lead & 0xF8) == 0xF0)
        return {4, lead & 0x07u, 0x10000};
    return {};
}

// The number of bytes of a lead byte and the continuation bytes that follow it, whatever they
// carry; 0 when the bytes do not have that shape.
std::size_t sequenceShape (const unsigned char* bytes, std::size_t available) noexcept
{
    const auto lead = readLead (bytes[0]);
    if (lead.length == 0 || lead.length > available)
        return 0;

    for (std::size_t k = 1; k < lead.length; ++k)
        if ((bytes[k] & 0xC0) != 0x80)
            return 0;

    return lead.length;
}

// The length of the well-formed sequence the bytes start with; 0 when they start none (a zero byte,
// a broken sequence, an overlong form, a surrogate, a code point above U+10FFFF).
std::size_t wellFormedSequence (const unsigned char* bytes, std::size_t available) noexcept
{
    const auto length = sequenceShape (bytes, available);
    if (length == 0 || bytes[0] == 0)
        return 0;

    const auto lead = readLead (bytes[0]);
    auto codePoint = lead.bits;
    for (std::size_t k = 1; k < length; ++k)
        codePoint = (codePoint << 6) | (bytes[k] & 0x3Fu);

    const auto isSurrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    return codePoint < lead.smallest || codePoint > 0x10FFFF || isSurrogate ? 0 : length;
}
} // namespace

bool isWellFormedUtf8 (const char* text, std::size_t length) noexcept
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (text);

    for (std::size_t i = 0; i < length;)
    {
        const auto sequence = wellFormedSequence (bytes + i, length - i);
        if (sequence == 0)
            return false;
        i += sequence;
    }

    return true;
}

std::string withBadSequencesReplaced (const char* text, std::size_t length)
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (text);
    constexpr char replacement[] = "\xEF\xBF\xBD";
    std::string mended;
    mended.reserve (length + length / 2);

    for (std::size_t i = 0; i < length;)
    {
        if (const auto sequence = wellFormedSequence (bytes + i, length - i); sequence > 0)
        {
            mended.append (text + i, sequence);
            i += sequence;
            continue;
        }

        // A whole sequence that carries no character (an overlong form, or a lone surrogate, as UTF-16
        // text cut in a pair converts to) is one replacement, not one per byte.
        mended.append (replacement);
        i += std::max<std::size_t> (1, sequenceShape (bytes + i, length - i));
    }

    return mended;
}

juce::String withWellFormedCharacters (const juce::String& text)
{
    const auto size = text.getNumBytesAsUTF8();
    if (isWellFormedUtf8 (text.toRawUTF8(), size))
        return text;

    const auto mended = withBadSequencesReplaced (text.toRawUTF8(), size);
    return juce::String::fromUTF8 (mended.data(), static_cast<int> (mended.size()));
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
