#pragma once

#include <gsl/span>

#include <cstdint>
#include <initializer_list>
#include <vector>

// The bootloader side of the control-point bytes, written apart from the program's own codec so that a
// fault in one is not hidden by the other.
namespace sim::dfu
{
// A decoded control-point request: opcode, the object type of Select and Create, the 16-bit value of
// Set PRN, the 32-bit size of Create. `valid` is false when the length does not fit the opcode.
struct Request
{
    std::uint8_t opcode = 0;
    std::uint8_t objectType = 0;
    std::uint32_t value = 0;
    bool valid = false;
};

// How a bootloader reads request lengths: strict ones take only the published length of each request,
// lenient ones take anything long enough and ignore the rest (so a Set PRN of 3 or 5 bytes).
enum class RequestLengths
{
    strict,
    lenient
};

Request decodeRequest (gsl::span<const std::uint8_t> bytes, RequestLengths lengths = RequestLengths::strict);

// 0x60, the request's opcode, the result, then each field as four little-endian bytes.
std::vector<std::uint8_t> encodeResponse (std::uint8_t opcode, std::uint8_t result,
                                          std::initializer_list<std::uint32_t> fields = {});

// 0x60, opcode, 0x0B, the extended error code.
std::vector<std::uint8_t> encodeExtendedError (std::uint8_t opcode, std::uint8_t code);

// The buttonless characteristic's indication: 0x20, opcode, result.
std::vector<std::uint8_t> encodeButtonlessResponse (std::uint8_t opcode, std::uint8_t result);

// zlib's CRC-32 with initial value 0 over what the bootloader holds; given the checksum of the bytes
// before them, it goes on from there.
std::uint32_t checksum (gsl::span<const std::uint8_t> bytes, std::uint32_t before = 0);
} // namespace sim::dfu
