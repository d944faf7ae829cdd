#include "core/SavedTreeReader.h"

// A saved state as it comes back from the settings file: the memory-block text, then the binary tree.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto bytes = gsl::span<const std::uint8_t> (data, size);
    readSavedTree (bytes);

    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), static_cast<int> (size));
    if (const auto block = decodeMemoryBlockText (text))
        readSavedTree (gsl::span<const std::uint8_t> (static_cast<const std::uint8_t*> (block->getData()),
                                                      block->getSize()));
    return 0;
}
