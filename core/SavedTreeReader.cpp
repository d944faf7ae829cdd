#include "core/SavedTreeReader.h"

#include <optional>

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

constexpr int maximumDepth = 64;

// A bounds-checked cursor over the bytes; every read fails instead of running past the end.
class Cursor
{
public:
    explicit Cursor (gsl::span<const std::uint8_t> b)
        : bytes (b)
    {
    }

    std::size_t remaining() const { return bytes.size() - position; }
    bool atEnd() const { return position == bytes.size(); }

    std::optional<std::uint8_t> readByte()
    {
        if (atEnd())
            return std::nullopt;
        return bytes[position++];
    }

    // The framework's compressed integer: a size byte (bit 7 = negative), then up to four bytes.
    std::optional<int> readCompressedInt()
    {
        const auto sizeByte = readByte();
        if (!sizeByte)
            return std::nullopt;

        const auto numBytes = *sizeByte & 0x7f;
        if (numBytes > 4 || remaining() < (std::size_t) numBytes)
            return std::nullopt;

        std::uint32_t value = 0;
        for (int i = 0; i < numBytes; ++i)
            value |= (std::uint32_t) bytes[position++] << (8 * i);

        if (value > (std::uint32_t) std::numeric_limits<int>::max())
            return std::nullopt;

        return (*sizeByte & 0x80) != 0 ? -(int) value : (int) value;
    }

    // A zero-terminated string; false when no terminator is left.
    bool skipString (bool mustBeNonEmpty)
    {
        const auto start = position;
        while (position < bytes.size())
        {
            if (bytes[position++] == 0)
                return !mustBeNonEmpty || position - start > 1;
        }
        return false;
    }

    std::optional<Cursor> take (std::size_t count)
    {
        if (remaining() < count)
            return std::nullopt;
        Cursor sub (bytes.subspan (position, count));
        position += count;
        return sub;
    }

private:
    gsl::span<const std::uint8_t> bytes;
    std::size_t position = 0;
};

bool checkValue (Cursor& cursor, int depth);

bool checkValueBody (Cursor body, int depth)
{
    const auto marker = body.readByte();
    if (!marker)
        return false;

    switch (*marker)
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
        case markerBinary:
            return true;
        case markerArray:
        {
            if (depth >= maximumDepth)
                return false;
            const auto count = body.readCompressedInt();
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

bool checkValue (Cursor& cursor, int depth)
{
    const auto size = cursor.readCompressedInt();
    if (!size || *size < 0)
        return false;
    if (*size == 0)
        return true;

    const auto body = cursor.take ((std::size_t) *size);
    return body && checkValueBody (*body, depth);
}

bool checkTree (Cursor& cursor, int depth)
{
    if (depth >= maximumDepth || !cursor.skipString (true))
        return false;

    // Every property and every child needs at least two bytes, which bounds the counts.
    const auto numProperties = cursor.readCompressedInt();
    if (!numProperties || *numProperties < 0 || (std::size_t) *numProperties > cursor.remaining() / 2)
        return false;

    for (int i = 0; i < *numProperties; ++i)
        if (!cursor.skipString (true) || !checkValue (cursor, depth))
            return false;

    const auto numChildren = cursor.readCompressedInt();
    if (!numChildren || *numChildren < 0 || (std::size_t) *numChildren > cursor.remaining() / 2)
        return false;

    for (int i = 0; i < *numChildren; ++i)
        if (!checkTree (cursor, depth + 1))
            return false;

    return true;
}
} // namespace

bool isCompleteSavedTree (gsl::span<const std::uint8_t> bytes)
{
    Cursor cursor (bytes);
    return checkTree (cursor, 0) && cursor.atEnd();
}

juce::ValueTree readSavedTree (gsl::span<const std::uint8_t> bytes)
{
    if (!isCompleteSavedTree (bytes))
        return {};
    return juce::ValueTree::readFromData (bytes.data(), bytes.size());
}
