#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <gsl/span>

#include <array>
#include <cstdint>

// The control-point vocabulary of the bootloader's secure transfer, the requests the host writes and
// the checksum rule both sides share.
enum class DfuOpcode : std::uint8_t
{
    Create = 0x01,
    SetPrn = 0x02,
    CalculateChecksum = 0x03,
    Execute = 0x04,
    Select = 0x06,
    Response = 0x60,
};

// Opcodes of the buttonless characteristic, which the application offers to restart into its bootloader.
enum class DfuButtonlessOpcode : std::uint8_t
{
    EnterBootloader = 0x01,
    ButtonlessResponse = 0x20,
};

enum class DfuObjectType : std::uint8_t
{
    Command = 0x01,
    Data = 0x02,
};

enum class DfuResult : std::uint8_t
{
    Success = 0x01,
    OperationNotPermitted = 0x08,
    ExtendedError = 0x0B,
};

enum class DfuExtendedError : std::uint8_t
{
    VerificationFailed = 0x0C,
};

namespace Dfu
{
// The CRC-32 of an image's prefixes, kept running: checking a prefix longer than the last one checked
// costs only the bytes between them, so a whole transfer costs one pass over the image. A shorter
// prefix, or another image, starts again from its first byte.
class PrefixCrc
{
public:
    // As prefixCrcMatches.
    bool matches (gsl::span<const std::uint8_t> image, std::int64_t offset, std::uint32_t checksum) const;

private:
    mutable gsl::span<const std::uint8_t> computedOver;
    mutable std::uint32_t crc = 0;
};
} // namespace Dfu

// The init packet and the firmware image, viewed for the life of their owner, with the running
// checksums of what was sent of them.
struct FirmwareImages
{
    gsl::span<const std::uint8_t> initPacket;
    gsl::span<const std::uint8_t> firmware;
    Dfu::PrefixCrc initPacketCrc{};
    Dfu::PrefixCrc firmwareCrc{};
};

namespace Dfu
{
// Requests with parameters, each exactly as long as the bootloader expects; numbers little-endian.
// The receipt interval is 16 bits on the wire: bootloaders that check lengths refuse a longer request.
std::array<std::uint8_t, 3> setPrnRequest (std::uint16_t packetsPerReceipt);
std::array<std::uint8_t, 6> createRequest (DfuObjectType type, std::uint32_t size);

// Whether the bootloader's checksum for the first `offset` bytes of an image matches the image: the
// CRC-32 (initial value 0) of that prefix compared as 32-bit patterns. An offset outside the image
// matches nothing, so a reported position that cannot be is never used to slice the image.
bool prefixCrcMatches (gsl::span<const std::uint8_t> image, std::int64_t offset, std::uint32_t checksum);

// The CRC-32 of a whole span, initial value 0.
std::uint32_t crc32 (gsl::span<const std::uint8_t> bytes);
} // namespace Dfu

// Read-only view of a parsed response tree. Missing properties read as 0; the 32-bit fields of the wire
// are kept signed in the tree and widened with their sign here.
class DfuResponse
{
public:
    explicit DfuResponse (const juce::ValueTree& responseTree);

    std::uint8_t opcode() const;
    std::uint8_t result() const;
    std::uint8_t extended_error() const;
    std::int64_t offset() const;
    std::int64_t object_size() const;
    std::uint32_t checksum() const;

    bool isSuccess() const { return result() == static_cast<std::uint8_t> (DfuResult::Success); }

private:
    juce::ValueTree tree;
};
