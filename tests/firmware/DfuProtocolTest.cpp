#include "firmware/DfuProtocol.h"
#include "core/IdentifiersFirmware.h"
#include "firmware/FirmwareUpdater.h"
#include "sim/DfuWire.h"
#include "tests/firmware/UpdateHarness.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Bytes = std::vector<std::uint8_t>;

Bytes toBytes (gsl::span<const std::uint8_t> span)
{
    return {span.begin(), span.end()};
}
} // namespace

// The requests the program builds, byte for byte, and the bootloader's own decoding of the same bytes.
TEST (DfuProtocol, RequestsAndTheBootloadersReadingOfThem)
{
    struct Case
    {
        const char* name;
        Bytes built;
        Bytes expected;
        std::uint8_t opcode;
        std::uint8_t objectType;
        std::uint32_t value;
    };

    const Case cases[] = {
        {"Set PRN carries 16 bits", toBytes (Dfu::setPrnRequest (10)), {0x02, 0x0A, 0x00}, 0x02, 0, 10},
        {"Create command object of the init packet",
         toBytes (Dfu::createRequest (DfuObjectType::Command, 142)),
         {0x01, 0x01, 0x8E, 0x00, 0x00, 0x00},
         0x01,
         0x01,
         142},
        {"Create data object",
         toBytes (Dfu::createRequest (DfuObjectType::Data, 4096)),
         {0x01, 0x02, 0x00, 0x10, 0x00, 0x00},
         0x01,
         0x02,
         4096},
        {"Create the last 128 bytes",
         toBytes (Dfu::createRequest (DfuObjectType::Data, 128)),
         {0x01, 0x02, 0x80, 0x00, 0x00, 0x00},
         0x01,
         0x02,
         128},
        {"Create the last 1000 bytes",
         toBytes (Dfu::createRequest (DfuObjectType::Data, 1000)),
         {0x01, 0x02, 0xE8, 0x03, 0x00, 0x00},
         0x01,
         0x02,
         1000},
        {"Create with all four bytes",
         toBytes (Dfu::createRequest (DfuObjectType::Data, 0x12345678)),
         {0x01, 0x02, 0x78, 0x56, 0x34, 0x12},
         0x01,
         0x02,
         0x12345678},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (c.built, c.expected);
        const auto decoded = sim::dfu::decodeRequest (c.expected);
        EXPECT_TRUE (decoded.valid);
        EXPECT_EQ (decoded.opcode, c.opcode);
        EXPECT_EQ (decoded.objectType, c.objectType);
        EXPECT_EQ (decoded.value, c.value);
    }

    EXPECT_EQ (toBytes (Dfu::setPrnRequest (0x1234)), (Bytes{0x02, 0x34, 0x12}));
}

// A strict bootloader takes only the published length of each request; a lenient one anything long
// enough, so both read the same receipt interval from the short and the long Set PRN.
TEST (DfuProtocol, StrictAndLenientBootloadersReadRequestLengths)
{
    using sim::dfu::RequestLengths;

    struct Case
    {
        Bytes request;
        bool strict;
        bool lenient;
    };

    const Case cases[] = {
        {{0x02, 0x0A, 0x00}, true, true},
        {{0x02, 0x0A, 0x00, 0x00, 0x00}, false, true},
        {{0x02, 0x0A}, false, false},
        {{0x06}, false, false},
        {{0x06, 0x02, 0x00}, false, true},
        {{0x04, 0x00}, false, true},
        {{0x01, 0x02, 0x00, 0x10, 0x00}, false, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::PrintToString (c.request));
        EXPECT_EQ (sim::dfu::decodeRequest (c.request, RequestLengths::strict).valid, c.strict);
        const auto lenient = sim::dfu::decodeRequest (c.request, RequestLengths::lenient);
        EXPECT_EQ (lenient.valid, c.lenient);
        if (lenient.valid && c.request[0] == 0x02)
        {
            EXPECT_EQ (lenient.value, 10u);
        }
    }
}

TEST (DfuProtocol, BootloaderAnswersAreTheWireBytes)
{
    EXPECT_EQ (sim::dfu::encodeResponse (0x03, 0x01, {142, 0xAABBCCDD}),
               (Bytes{0x60, 0x03, 0x01, 0x8E, 0x00, 0x00, 0x00, 0xDD, 0xCC, 0xBB, 0xAA}));
    EXPECT_EQ (sim::dfu::encodeResponse (0x06, 0x01, {4096, 0, 0}),
               (Bytes{0x60, 0x06, 0x01, 0x00, 0x10, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ (sim::dfu::encodeExtendedError (0x04, 0x0C), (Bytes{0x60, 0x04, 0x0B, 0x0C}));
    EXPECT_EQ (sim::dfu::encodeButtonlessResponse (0x01, 0x01), (Bytes{0x20, 0x01, 0x01}));
    // The check value of CRC-32.
    const Bytes digits{'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ (sim::dfu::checksum (digits), 0xCBF43926u);
    EXPECT_EQ (Dfu::crc32 (digits), 0xCBF43926u);
}

// Every notification shape: kept fields in order, every result code kept, short and foreign ones
// refused.
TEST (DfuProtocol, ParserKeepsWhatTheBytesSayAndRefusesWhatTheyCannot)
{
    struct Case
    {
        const char* name;
        Bytes bytes;
        const char* type; // nullptr: invalid
        std::vector<std::pair<juce::Identifier, int>> properties;
    };

    const Case cases[] = {
        {"checksum answer",
         {0x60, 0x03, 0x01, 0x8E, 0, 0, 0, 0x78, 0x56, 0x34, 0x12},
         "RESPONSE",
         {{IDs::opcode, 3}, {IDs::result, 1}, {IDs::offset, 142}, {IDs::checksum, 0x12345678}}},
        {"select answer",
         {0x60, 0x06, 0x01, 0x00, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         "RESPONSE",
         {{IDs::opcode, 6},
          {IDs::result, 1},
          {IDs::object_size, 4096},
          {IDs::offset, 0},
          {IDs::checksum, 0}}},
        {"checksum 0xFFFFFFFF stored negative",
         {0x60, 0x03, 0x01, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF},
         "RESPONSE",
         {{IDs::opcode, 3}, {IDs::result, 1}, {IDs::offset, 0}, {IDs::checksum, -1}}},
        {"extended error",
         {0x60, 0x04, 0x0B, 0x0C},
         "RESPONSE",
         {{IDs::opcode, 4}, {IDs::result, 11}, {IDs::extended_error, 12}}},
        {"other result codes are kept", {0x60, 0x01, 0x05}, "RESPONSE", {{IDs::opcode, 1}, {IDs::result, 5}}},
        {"Set PRN accepted, trailing bytes ignored",
         {0x60, 0x02, 0x01, 0xEE},
         "RESPONSE",
         {{IDs::opcode, 2}, {IDs::result, 1}}},
        {"buttonless acknowledgement",
         {0x20, 0x01, 0x01},
         "DFU_RESPONSE",
         {{IDs::opcode, 1}, {IDs::result, 1}}},
        {"buttonless refusal passes",
         {0x20, 0x01, 0x04},
         "DFU_RESPONSE",
         {{IDs::opcode, 1}, {IDs::result, 4}}},
        {"two bytes", {0x60, 0x03}, nullptr, {}},
        {"nothing", {}, nullptr, {}},
        {"foreign first byte", {0x61, 0x03, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}, nullptr, {}},
        {"short checksum answer", {0x60, 0x03, 0x01, 0x8E, 0, 0, 0, 0x78, 0x56, 0x34}, nullptr, {}},
        {"short select answer", {0x60, 0x06, 0x01, 0x00, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0}, nullptr, {}},
        {"extended error without its code", {0x60, 0x04, 0x0B}, nullptr, {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto tree = firmware_test::parseResponse (c.bytes);

        if (c.type == nullptr)
        {
            EXPECT_FALSE (tree.isValid());
            continue;
        }

        ASSERT_TRUE (tree.hasType (c.type));
        ASSERT_EQ (tree.getNumProperties(), static_cast<int> (c.properties.size()));

        for (int i = 0; i < tree.getNumProperties(); ++i)
        {
            EXPECT_EQ (tree.getPropertyName (i), c.properties[static_cast<std::size_t> (i)].first);
            EXPECT_EQ (static_cast<int> (tree[c.properties[static_cast<std::size_t> (i)].first]),
                       c.properties[static_cast<std::size_t> (i)].second);
        }
    }
}

// The view widens offsets with their sign and gives the checksum back as the 32-bit pattern; the
// prefix rule refuses offsets that lie outside the image.
TEST (DfuProtocol, ChecksumsCompareAsPatternsOverPrefixesInsideTheImage)
{
    const Bytes image{'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    const DfuResponse answer (
        firmware_test::parseResponse ({0x60, 0x03, 0x01, 0x00, 0x00, 0x00, 0x80, 0x26, 0x39, 0xF4, 0xCB}));
    EXPECT_EQ (answer.offset(), -2147483648LL);
    EXPECT_EQ (answer.checksum(), 0xCBF43926u);
    EXPECT_EQ (DfuResponse (juce::ValueTree (IDs::RESPONSE)).offset(), 0);

    struct Case
    {
        std::int64_t offset;
        std::uint32_t checksum;
        bool matches;
    };

    const Case cases[] = {
        {9, 0xCBF43926u, true},   {0, 0, true},   {9, 0xCBF43927u, false},
        {10, 0xCBF43926u, false}, {-1, 0, false}, {answer.offset(), 0, false},
    };

    for (const auto& c : cases)
        EXPECT_EQ (Dfu::prefixCrcMatches (image, c.offset, c.checksum), c.matches) << c.offset;

    // -1 in the tree is the CRC 0xFFFFFFFF.
    EXPECT_EQ (DfuResponse (juce::ValueTree (IDs::RESPONSE, {{IDs::checksum, -1}})).checksum(), 0xFFFFFFFFu);
}

// Receipts move on, repeat, go back when a transfer starts again, or come for another image: the
// running checksum answers each as the whole prefix's would.
TEST (DfuProtocol, RunningChecksumAgreesWithThePrefixWhereverTheNextReceiptPoints)
{
    Bytes image (5000);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t> (i * 7 + i / 256);
    auto other = image;
    other[10] ^= 0xFF;
    const auto prefixCrc = [] (const Bytes& bytes, std::int64_t offset)
    { return Dfu::crc32 (gsl::span<const std::uint8_t> (bytes).first (static_cast<std::size_t> (offset))); };

    struct Case
    {
        const Bytes* image;
        std::int64_t offset;
    };
    const Case cases[] = {{&image, 0},   {&image, 100},  {&image, 4096}, {&image, 4096}, {&image, 5000},
                          {&image, 300}, {&image, 2000}, {&other, 2000}, {&other, 5000}};

    const Dfu::PrefixCrc running;
    for (const auto& c : cases)
    {
        const auto expected = prefixCrc (*c.image, c.offset);
        EXPECT_TRUE (running.matches (*c.image, c.offset, expected)) << c.offset;
        EXPECT_FALSE (running.matches (*c.image, c.offset, expected ^ 1u)) << c.offset;
    }
    EXPECT_FALSE (running.matches (image, 5001, prefixCrc (image, 5000)));
    EXPECT_FALSE (running.matches (image, -1, 0));
}
