#include "core/YuvoRecords.h"

#include "core/Utf8Check.h"

#include <algorithm>

namespace Yuvo
{
NameField NameField::fromString (const juce::String& text)
{
    NameField field;
    const auto* utf8 = reinterpret_cast<const std::uint8_t*> (text.toRawUTF8());
    auto length = std::min (text.getNumBytesAsUTF8(), maxTextBytes);

    // Never end inside a multi-byte character: step back over its continuation bytes.
    if (length < text.getNumBytesAsUTF8())
        while (length > 0 && (utf8[length] & 0xC0) == 0x80)
            --length;

    std::copy (utf8, utf8 + length, field.bytes.begin());
    return field;
}

juce::String NameField::toString() const
{
    return stringFromOutside (reinterpret_cast<const char*> (bytes.data()), bytes.size());
}

OptionalMidiValue toOptionalMidiValue (std::optional<int> value)
{
    if (!value.has_value())
        return std::nullopt;

    return static_cast<std::uint8_t> (*value);
}

ButtonEventSet::Insert ButtonEventSet::insert (ButtonEvent event)
{
    const auto first = events.begin();
    const auto last = events.begin() + static_cast<std::ptrdiff_t> (count);
    const auto at = std::lower_bound (first, last, event);

    if (at != last && *at == event)
        return Insert::alreadyThere;

    if (count == capacity)
        return Insert::full;

    std::move_backward (at, last, last + 1);
    *at = event;
    ++count;
    return Insert::added;
}

bool ButtonEventSet::contains (ButtonEvent event) const
{
    return std::binary_search (begin(), end(), event);
}

bool ButtonEventSet::operator== (const ButtonEventSet& other) const
{
    return std::equal (begin(), end(), other.begin(), other.end());
}
} // namespace Yuvo
