#include "core/SavedTreeReader.h"

#include "core/ByteReader.h"
#include "core/TreeHelpers.h"
#include "core/Utf8Check.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <set>
#include <string_view>

namespace
{
// The framework's marker bytes of a value inside the binary form.
enum VarMarker : std::uint8_t
{
    markerInt = 1,
    markerBoolTrue = 2,
    markerBoolFalse = 3,
    markerDouble = 4,
    markerString = 5,
    markerInt64 = 6,
    markerArray = 7,
    markerBinary = 8,
    markerUndefined = 9
};

// The framework's compressed integer: a size byte (bit 7 = negative), then up to four bytes.
std::optional<int> readCompressedInt (Yuvo::ByteReader& reader)
{
    if (reader.atEnd())
        return std::nullopt;

    const auto sizeByte = reader.u8();
    const auto numBytes = (std::size_t) (sizeByte & 0x7f);
    if (numBytes > 4 || reader.remaining() < numBytes)
        return std::nullopt;

    std::uint32_t value = 0;
    const auto digits = reader.take (numBytes);
    for (std::size_t i = 0; i < digits.size(); ++i)
        value |= (std::uint32_t) digits[i] << (8 * i);

    if (value > (std::uint32_t) std::numeric_limits<int>::max())
        return std::nullopt;

    return (sizeByte & 0x80) != 0 ? -(int) value : (int) value;
}

// The framework copies a string's raw bytes into a buffer sized by its decoded text, so only
// well-formed text may become a string; it ends at the first zero byte.
bool isWellFormedText (gsl::span<const std::uint8_t> bytes)
{
    const auto end = std::find (bytes.begin(), bytes.end(), std::uint8_t{0});
    return isWellFormedUtf8 (reinterpret_cast<const char*> (bytes.data()),
                             (std::size_t) std::distance (bytes.begin(), end));
}

// A zero-terminated, non-empty name; nothing when no terminator is left or the text is malformed.
std::optional<std::string_view> readName (Yuvo::ByteReader& reader)
{
    const auto rest = reader.rest();
    const auto terminator = std::find (rest.begin(), rest.end(), std::uint8_t{0});
    if (terminator == rest.end())
        return std::nullopt;

    const auto length = (std::size_t) std::distance (rest.begin(), terminator);
    const auto text = reader.take (length);
    reader.skip (1);
    if (length == 0 || !isWellFormedText (text))
        return std::nullopt;

    return std::string_view (reinterpret_cast<const char*> (text.data()), text.size());
}

bool checkValue (Yuvo::ByteReader& reader, int depth);

bool checkValueBody (Yuvo::ByteReader body, int depth)
{
    if (body.atEnd())
        return false;

    switch (body.u8())
    {
        case markerInt:
            return body.remaining() == 4;
        case markerDouble:
        case markerInt64:
            return body.remaining() == 8;
        case markerBoolTrue:
        case markerBoolFalse:
        case markerUndefined:
            return body.atEnd();
        case markerString:
            return isWellFormedText (body.rest());
        case markerBinary:
            return true;
        case markerArray:
        {
            if (depth >= maximumTreeDepth)
                return false;
            const auto count = readCompressedInt (body);
            if (!count || *count < 0 || (std::size_t) *count > body.remaining())
                return false;
            for (int i = 0; i < *count; ++i)
                if (!checkValue (body, depth + 1))
                    return false;
            return body.atEnd();
        }
        default:
            // The framework skips markers it does not know; so do we.
            return true;
    }
}

bool checkValue (Yuvo::ByteReader& reader, int depth)
{
    const auto size = readCompressedInt (reader);
    if (!size || *size < 0 || (std::size_t) *size > reader.remaining())
        return false;
    if (*size == 0)
        return true;

    return checkValueBody (Yuvo::ByteReader (reader.take ((std::size_t) *size)), depth);
}

bool checkTree (Yuvo::ByteReader& reader, int depth)
{
    if (depth >= maximumTreeDepth || !readName (reader))
        return false;

    // Every property and every child needs at least two bytes, which bounds the counts.
    const auto numProperties = readCompressedInt (reader);
    if (!numProperties || *numProperties < 0 || (std::size_t) *numProperties > reader.remaining() / 2)
        return false;

    // The framework keeps the first of two properties of one name and compares the second against it,
    // which it cannot do for an empty binary value; no tree of ours repeats a name.
    std::set<std::string_view> names;
    for (int i = 0; i < *numProperties; ++i)
    {
        const auto name = readName (reader);
        if (!name || !names.insert (*name).second || !checkValue (reader, depth))
            return false;
    }

    const auto numChildren = readCompressedInt (reader);
    if (!numChildren || *numChildren < 0 || (std::size_t) *numChildren > reader.remaining() / 2)
        return false;

    for (int i = 0; i < *numChildren; ++i)
        if (!checkTree (reader, depth + 1))
            return false;

    return true;
}
} // namespace

bool isCompleteSavedTree (gsl::span<const std::uint8_t> bytes)
{
    Yuvo::ByteReader reader (bytes);
    return checkTree (reader, 0) && reader.atEnd();
}

juce::ValueTree readSavedTree (gsl::span<const std::uint8_t> bytes)
{
    if (!isCompleteSavedTree (bytes))
        return {};
    return juce::ValueTree::readFromData (bytes.data(), bytes.size());
}

std::optional<juce::MemoryBlock> decodeMemoryBlockText (const juce::String& text)
{
    const auto dot = text.indexOfChar ('.');
    const auto count = text.substring (0, dot);
    if (dot <= 0 || count.length() > 10 || !count.containsOnly ("0123456789"))
        return std::nullopt;

    // Each character carries six bits.
    const auto numBytes = count.getLargeIntValue();
    const auto numCharacters = (juce::int64) (text.length() - dot - 1);
    if (numBytes * 8 > numCharacters * 6)
        return std::nullopt;

    juce::MemoryBlock block;
    if (!block.fromBase64Encoding (text))
        return std::nullopt;
    return block;
}
