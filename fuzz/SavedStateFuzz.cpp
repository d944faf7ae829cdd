#include "core/SavedTreeReader.h"
#include "core/Utf8Check.h"

// A saved state as it comes back from the settings file: the memory-block text, then the binary tree.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto bytes = gsl::span<const std::uint8_t> (data, size);
    readSavedTree (bytes);

    // The text arrives through the settings file's XML parser, which hands on valid UTF-8 only.
    const auto* chars = reinterpret_cast<const char*> (data);
    if (!isWellFormedUtf8 (chars, size))
        return 0;

    const auto text = juce::String::fromUTF8 (chars, static_cast<int> (size));
    if (const auto block = decodeMemoryBlockText (text))
        readSavedTree (gsl::span<const std::uint8_t> (static_cast<const std::uint8_t*> (block->getData()),
                                                      block->getSize()));
    return 0;
}
