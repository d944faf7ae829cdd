#pragma once

#include "core/ByteReader.h"
#include "core/ByteWriter.h"

#include <cstdint>
#include <optional>

namespace Yuvo
{
// One request of the standalone-bank exchange; its three bytes lead message 126 both ways, the
// controller echoing the request it answers.
struct BankRequest
{
    static constexpr std::size_t size = 3;

    enum Kind : std::uint8_t
    {
        upload = 0,
        uploadAgain = 1,
        removed = 2,
        bankRemoved = 3,
        moved = 4,
        fetch = 5
    };

    std::uint8_t kind = upload;
    std::uint8_t index = 0;
    std::uint8_t value = 0; // the new index of a move, else 0

    void write (ByteWriter& out) const
    {
        out.u8 (kind);
        out.u8 (index);
        out.u8 (value);
    }

    // The echo at the front of an answer; an answer too short to hold one is dropped with a log line,
    // so it can never pass for the echo of {0, 0, 0}.
    static std::optional<BankRequest> read (ByteReader& in);

    bool carriesPreset() const { return kind == upload || kind == uploadAgain; }

    bool operator== (const BankRequest&) const = default;
};
} // namespace Yuvo
