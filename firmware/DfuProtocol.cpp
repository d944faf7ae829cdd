#include "firmware/DfuProtocol.h"

#include "core/ByteWriter.h"
#include "core/IdentifiersFirmware.h"

#include <zlib.h>

#include <limits>

namespace Dfu
{
std::array<std::uint8_t, 3> setPrnRequest (std::uint16_t packetsPerReceipt)
{
    std::array<std::uint8_t, 3> bytes{};
    Yuvo::ByteWriter writer (bytes);
    writer.u8 (static_cast<std::uint8_t> (DfuOpcode::SetPrn));
    writer.u16 (packetsPerReceipt);
    return bytes;
}

std::array<std::uint8_t, 6> createRequest (DfuObjectType type, std::uint32_t size)
{
    std::array<std::uint8_t, 6> bytes{};
    Yuvo::ByteWriter writer (bytes);
    writer.u8 (static_cast<std::uint8_t> (DfuOpcode::Create));
    writer.u8 (static_cast<std::uint8_t> (type));
    writer.u32 (size);
    return bytes;
}

std::uint32_t crc32 (gsl::span<const std::uint8_t> bytes)
{
    // zlib takes at most a uInt per call.
    auto crc = ::crc32 (0L, Z_NULL, 0);
    constexpr std::size_t chunk = std::numeric_limits<uInt>::max();

    for (std::size_t start = 0; start < bytes.size(); start += chunk)
    {
        const auto part = bytes.subspan (start, std::min (chunk, bytes.size() - start));
        crc = ::crc32 (crc, part.data(), static_cast<uInt> (part.size()));
    }

    return static_cast<std::uint32_t> (crc);
}

bool prefixCrcMatches (gsl::span<const std::uint8_t> image, std::int64_t offset, std::uint32_t checksum)
{
    if (offset < 0 || offset > static_cast<std::int64_t> (image.size()))
        return false;

    return crc32 (image.first (static_cast<std::size_t> (offset))) == checksum;
}

bool PrefixCrc::matches (gsl::span<const std::uint8_t> image, std::int64_t offset,
                         std::uint32_t checksum) const
{
    if (offset < 0 || offset > static_cast<std::int64_t> (image.size()))
        return false;

    const auto length = static_cast<std::size_t> (offset);
    const auto continues = computedOver.data() == image.data() && computedOver.size() <= length;
    const auto from = continues ? computedOver.size() : std::size_t{0};
    const auto rest = image.subspan (from, length - from);
    crc = static_cast<std::uint32_t> (
        ::crc32_combine (continues ? crc : 0u, crc32 (rest), static_cast<z_off_t> (rest.size())));
    computedOver = image.first (length);
    return crc == checksum;
}
} // namespace Dfu

DfuResponse::DfuResponse (const juce::ValueTree& responseTree)
    : tree (responseTree)
{
}

std::uint8_t DfuResponse::opcode() const
{
    return static_cast<std::uint8_t> (static_cast<int> (tree.getProperty (IDs::opcode, 0)));
}

std::uint8_t DfuResponse::result() const
{
    return static_cast<std::uint8_t> (static_cast<int> (tree.getProperty (IDs::result, 0)));
}

std::uint8_t DfuResponse::extended_error() const
{
    return static_cast<std::uint8_t> (static_cast<int> (tree.getProperty (IDs::extended_error, 0)));
}

std::int64_t DfuResponse::offset() const
{
    return static_cast<int> (tree.getProperty (IDs::offset, 0));
}

std::int64_t DfuResponse::object_size() const
{
    return static_cast<int> (tree.getProperty (IDs::object_size, 0));
}

std::uint32_t DfuResponse::checksum() const
{
    return static_cast<std::uint32_t> (static_cast<int> (tree.getProperty (IDs::checksum, 0)));
}
