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

// The text of a string value up to its first zero byte, where the framework ends it.
gsl::span<const std::uint8_t> textOf (gsl::span<const std::uint8_t> bytes)
{
    const auto end = std::find (bytes.begin(), bytes.end(), std::uint8_t{0});
    return bytes.first ((std::size_t) std::distance (bytes.begin(), end));
}

// The framework copies a string's raw bytes into a buffer sized by its decoded text, so only
// well-formed text may become a string.
bool isWellFormedText (gsl::span<const std::uint8_t> bytes)
{
    const auto text = textOf (bytes);
    return isWellFormedUtf8 (reinterpret_cast<const char*> (text.data()), text.size());
}

// One walk over a tree in the binary form, checking every count, name and value. When it mends, it also
// writes the tree as it read it, with each text value that is not well-formed UTF-8 replaced by its
// mended form, and notes where that text lay; otherwise such a text fails the walk.
class SavedTreeWalk
{
public:
    SavedTreeWalk (gsl::span<const std::uint8_t> bytes, bool mendTexts)
        : reader (bytes)
        , mending (mendTexts)
    {
    }

    bool walkWholeTree() { return walkTree (0) && reader.atEnd(); }

    juce::MemoryBlock getCopy() const { return copy.getMemoryBlock(); }
    std::vector<MendedText> takeMended() { return std::move (mended); }

private:
    std::optional<int> readCount (Yuvo::ByteReader& from, juce::MemoryOutputStream* to)
    {
        const auto count = readCompressedInt (from);
        if (count && to != nullptr)
            to->writeCompressedInt (*count);
        return count;
    }

    // A zero-terminated, non-empty name; nothing when no terminator is left or the text is malformed.
    std::optional<std::string_view> readName()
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

        if (mending)
            copy.write (text.data(), length + 1);
        return std::string_view (reinterpret_cast<const char*> (text.data()), text.size());
    }

    bool walkText (gsl::span<const std::uint8_t> bytes, juce::MemoryOutputStream* to,
                   std::string_view property)
    {
        if (isWellFormedText (bytes))
        {
            if (to != nullptr)
                to->write (bytes.data(), bytes.size());
            return true;
        }
        if (to == nullptr)
            return false;

        const auto text = textOf (bytes);
        const auto mendedText =
            withBadSequencesReplaced (reinterpret_cast<const char*> (text.data()), text.size());
        to->write (mendedText.data(), mendedText.size() + 1);
        mended.push_back (
            {path, juce::Identifier (juce::String::fromUTF8 (property.data(), (int) property.size()))});
        return true;
    }

    bool walkValueBody (Yuvo::ByteReader body, juce::MemoryOutputStream* to, int depth,
                        std::string_view property)
    {
        if (body.atEnd())
            return false;

        const auto marker = body.u8();
        if (to != nullptr)
            to->writeByte ((char) marker);

        auto copyRest = [&]
        {
            if (to != nullptr)
                to->write (body.rest().data(), body.remaining());
        };

        switch (marker)
        {
            case markerInt:
                copyRest();
                return body.remaining() == 4;
            case markerDouble:
            case markerInt64:
                copyRest();
                return body.remaining() == 8;
            case markerBoolTrue:
            case markerBoolFalse:
            case markerUndefined:
                return body.atEnd();
            case markerString:
                return walkText (body.rest(), to, property);
            case markerArray:
            {
                if (depth >= maximumTreeDepth)
                    return false;
                const auto count = readCount (body, to);
                if (!count || *count < 0 || (std::size_t) *count > body.remaining())
                    return false;
                for (int i = 0; i < *count; ++i)
                    if (!walkValue (body, to, depth + 1, property))
                        return false;
                return body.atEnd();
            }
            case markerBinary:
            default:
                // The framework skips markers it does not know; so do we.
                copyRest();
                return true;
        }
    }

    bool walkValue (Yuvo::ByteReader& from, juce::MemoryOutputStream* to, int depth,
                    std::string_view property)
    {
        const auto size = readCompressedInt (from);
        if (!size || *size < 0 || (std::size_t) *size > from.remaining())
            return false;

        const auto bytes = from.take ((std::size_t) *size);
        if (to == nullptr)
            return *size == 0 || walkValueBody (Yuvo::ByteReader (bytes), nullptr, depth, property);

        // A mended text changes the value's size, which comes first.
        juce::MemoryOutputStream body;
        if (*size != 0 && !walkValueBody (Yuvo::ByteReader (bytes), &body, depth, property))
            return false;
        to->writeCompressedInt ((int) body.getDataSize());
        to->write (body.getData(), body.getDataSize());
        return true;
    }

    bool walkTree (int depth)
    {
        auto* to = mending ? &copy : nullptr;
        if (depth >= maximumTreeDepth || !readName())
            return false;

        // Every property and every child needs at least two bytes, which bounds the counts.
        const auto numProperties = readCount (reader, to);
        if (!numProperties || *numProperties < 0 || (std::size_t) *numProperties > reader.remaining() / 2)
            return false;

        // The framework keeps the first of two properties of one name and compares the second against
        // it, which it cannot do for an empty binary value; no tree of ours repeats a name.
        std::set<std::string_view> names;
        for (int i = 0; i < *numProperties; ++i)
        {
            const auto name = readName();
            if (!name || !names.insert (*name).second || !walkValue (reader, to, depth, *name))
                return false;
        }

        const auto numChildren = readCount (reader, to);
        if (!numChildren || *numChildren < 0 || (std::size_t) *numChildren > reader.remaining() / 2)
            return false;

        for (int i = 0; i < *numChildren; ++i)
        {
            path.push_back (i);
            if (!walkTree (depth + 1))
                return false;
            path.pop_back();
        }

        return true;
    }

    Yuvo::ByteReader reader;
    const bool mending;
    juce::MemoryOutputStream copy;
    std::vector<int> path;
    std::vector<MendedText> mended;
};
} // namespace

bool isCompleteSavedTree (gsl::span<const std::uint8_t> bytes)
{
    return SavedTreeWalk (bytes, false).walkWholeTree();
}

juce::ValueTree readSavedTree (gsl::span<const std::uint8_t> bytes)
{
    if (!isCompleteSavedTree (bytes))
        return {};
    return juce::ValueTree::readFromData (bytes.data(), bytes.size());
}

MendedSavedTree readSavedTreeMendingTexts (gsl::span<const std::uint8_t> bytes)
{
    if (isCompleteSavedTree (bytes))
        return {juce::ValueTree::readFromData (bytes.data(), bytes.size()), {}};

    SavedTreeWalk walk (bytes, true);
    if (!walk.walkWholeTree())
        return {};
    const auto copy = walk.getCopy();
    return {juce::ValueTree::readFromData (copy.getData(), copy.getSize()), walk.takeMended()};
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
