#include "core/PresetCodec.h"
#include "core/YuvoPacking.h"

#include <array>
#include <cstdlib>

// The controller's Yuvofront record, read and turned into a YUVOFRONT tree.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    Yuvo::ByteReader in{gsl::span<const std::uint8_t> (data, size)};
    const auto preset = Yuvo::decodeYuvofrontPreset (in);

    if (!preset.has_value())
        return 0;

    const auto tree = valueTreeFromYuvofrontPreset (*preset);

    std::array<std::uint8_t, Yuvo::PackedSize::packetBuffer> buffer{};
    Yuvo::ByteWriter out (buffer);

    if (!Yuvo::packYuvofrontPreset (convertYuvofrontToPreset (tree), out))
        std::abort();

    return 0;
}
