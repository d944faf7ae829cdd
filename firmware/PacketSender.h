#pragma once

#include "core/IdentifiersFirmware.h"

#include <juce_data_structures/juce_data_structures.h>

#include <gsl/span>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

// What the last burst of an image sent: its bytes from start to end. A receipt that does not report the
// end is about lost packets or an earlier burst, and cannot tell which; a Select asked after the burst
// can: its answer reflects every packet before it, and no receipt looks like it. `questions` counts the
// Selects not answered yet. `counted` is how many packets the bootloader had counted towards its next
// receipt when the burst went out, as far as the updater knows, and `packetSize` the size it went out
// with. `refused`: the link refused a packet of it, so that answers about it are the link's doing.
struct SentBurst
{
    std::int64_t start = 0;
    std::int64_t end = 0;
    int questions = 0;
    int counted = 0;
    int packetSize = 0;
    bool refused = false;
};

namespace fsm
{
// One burst of an image: at most prn_value packets (or at most maxPackets, when fewer) of at most
// packet_size bytes from the tree's offset, never past the end of the current object or of the image.
// Returns the part of the object window it left unsent, or nothing at all (and writes nothing) when the
// tree holds values that cannot describe a window of this image: an object size that is not positive,
// an offset outside the image, a packet size that is not positive.
template <typename Transport>
std::optional<gsl::span<const std::uint8_t>> send_packets (Transport& transport, const juce::ValueTree& state,
                                                           gsl::span<const std::uint8_t> image,
                                                           std::optional<int> maxPackets = {})
{
    const std::int64_t offset = static_cast<int> (state[IDs::offset]);
    const std::int64_t objectSize = static_cast<int> (state[IDs::object_size]);
    const auto imageSize = static_cast<std::int64_t> (image.size());
    const int burst = std::min (static_cast<int> (state[IDs::prn_value]),
                                maxPackets.value_or (std::numeric_limits<int>::max()));
    const int packetSize = static_cast<int> (state[IDs::packet_size]);

    if (objectSize <= 0 || offset < 0 || offset > imageSize || packetSize <= 0)
        return std::nullopt;

    const auto end = std::min (offset - offset % objectSize + objectSize, imageSize);
    auto window = image.subspan (static_cast<std::size_t> (offset), static_cast<std::size_t> (end - offset));

    for (int packet = 0; packet < burst && !window.empty(); ++packet)
    {
        const auto length = std::min (static_cast<std::size_t> (packetSize), window.size());
        transport.writePacket (window.first (length));
        window = window.subspan (length);
    }

    return window;
}
} // namespace fsm
