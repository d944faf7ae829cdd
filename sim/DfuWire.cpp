#include "sim/DfuWire.h"

#include <zlib.h>

namespace sim::dfu
{
namespace
{
    std::uint32_t readLittleEndian (gsl::span<const std::uint8_t> bytes)
    {
        return static_cast<std::uint32_t> (bytes[0]) | static_cast<std::uint32_t> (bytes[1]) << 8 |
               static_cast<std::uint32_t> (bytes[2]) << 16 | static_cast<std::uint32_t> (bytes[3]) << 24;
    }
} // namespace

Request decodeRequest (gsl::span<const std::uint8_t> bytes, RequestLengths lengths)
{
    Request request;

    if (bytes.empty())
        return request;

    request.opcode = bytes[0];
    const auto fits = [&] (std::size_t published)
    { return lengths == RequestLengths::strict ? bytes.size() == published : bytes.size() >= published; };

    switch (request.opcode)
    {
        case 0x01: // Create: type, 32-bit size
            request.valid = fits (6);
            if (request.valid)
            {
                request.objectType = bytes[1];
                request.value = readLittleEndian (bytes.subspan (2, 4));
            }
            break;
        case 0x02: // Set PRN: 16-bit count
            request.valid = fits (3);
            if (request.valid)
                request.value = static_cast<std::uint32_t> (bytes[1]) | static_cast<std::uint32_t> (bytes[2])
                                                                            << 8;
            break;
        case 0x03:
        case 0x04:
            request.valid = fits (1);
            break;
        case 0x06: // Select: type
            request.valid = fits (2);
            if (request.valid)
                request.objectType = bytes[1];
            break;
        default:
            break;
    }

    return request;
}

std::vector<std::uint8_t> encodeResponse (std::uint8_t opcode, std::uint8_t result,
                                          std::initializer_list<std::uint32_t> fields)
{
    std::vector<std::uint8_t> bytes{0x60, opcode, result};

    for (auto field : fields)
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back (static_cast<std::uint8_t> (field >> shift));

    return bytes;
}

std::vector<std::uint8_t> encodeExtendedError (std::uint8_t opcode, std::uint8_t code)
{
    return {0x60, opcode, 0x0B, code};
}

std::vector<std::uint8_t> encodeButtonlessResponse (std::uint8_t opcode, std::uint8_t result)
{
    return {0x20, opcode, result};
}

std::uint32_t checksum (gsl::span<const std::uint8_t> bytes, std::uint32_t before)
{
    return static_cast<std::uint32_t> (::crc32 (before, bytes.data(), static_cast<uInt> (bytes.size())));
}
} // namespace sim::dfu
