#include "core/PresetCodec.h"
#include "core/YuvoPacking.h"

#include <array>
#include <cstdlib>
#include <cstring>

namespace
{
std::array<std::uint8_t, Yuvo::PackedSize::packetBuffer> buffer;

gsl::span<const std::uint8_t> pack (const Yuvo::StandalonePreset& preset)
{
    buffer.fill (0);
    Yuvo::ByteWriter out (buffer);

    // Whatever was read fits the packet again: eight slots at most.
    if (!Yuvo::packPreset (preset, out))
        std::abort();

    return gsl::span<const std::uint8_t> (buffer).first (out.written());
}
} // namespace

// A standalone preset as the controller answers it: whatever decodes must turn into a tree, and its
// packed form must read back to the same bytes.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    Yuvo::ByteReader in{gsl::span<const std::uint8_t> (data, size)};
    const auto preset = Yuvo::decodeStandalonePreset (in);

    if (!preset.has_value())
        return 0;

    valueTreeFromStandalonePreset (*preset);

    const auto first = pack (*preset);
    const std::vector<std::uint8_t> firstBytes (first.begin(), first.end());

    Yuvo::ByteReader again{gsl::span<const std::uint8_t> (firstBytes)};
    const auto repacked = Yuvo::decodeStandalonePreset (again);

    if (!repacked.has_value())
        std::abort();

    const auto second = pack (*repacked);

    if (second.size() != firstBytes.size() ||
        std::memcmp (second.data(), firstBytes.data(), firstBytes.size()) != 0)
        std::abort();

    return 0;
}
