#pragma once

#include <gsl/span>

#include <cstdint>
#include <optional>
#include <vector>

// The simulated controller's own frame code, written apart from the application's on purpose: a
// codec shared by both ends would hide its own faults.
namespace sim::framing
{
using Bytes = std::vector<std::uint8_t>;

// F0, the manufacturer id, the packet as 7-bit groups, F7.
Bytes frame (gsl::span<const std::uint8_t> packet);

// The packet inside the bytes between F0 and F7; nothing for another maker's id or a short body.
std::optional<Bytes> packetOf (gsl::span<const std::uint8_t> body);

// Collects written chunks into frames; a new F0 starts over, a byte above 0x7F spoils the frame.
class Reassembler
{
public:
    // Every complete frame body found in the chunk, in order.
    std::vector<Bytes> add (gsl::span<const std::uint8_t> chunk);

private:
    Bytes body;
    bool inFrame = false;
    bool spoiled = false;
};
} // namespace sim::framing
