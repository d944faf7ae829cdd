#include "firmware/FirmwareUpdater.h"

#include <cstddef>
#include <cstdint>

// Any notification of the bootloader: the parser reads only what is there and gives a tree or nothing.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto tree =
        FirmwareUpdater::parseResponse (gsl::as_bytes (gsl::span<const std::uint8_t> (data, size)));

    if (tree.isValid())
    {
        const DfuResponse response (tree);
        static_cast<void> (response.offset() + response.object_size() + response.checksum());
    }

    return 0;
}
