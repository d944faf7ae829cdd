#include "core/IdentifiersModel.h"
#include "core/Log.h"
#include "core/SavedTreeReader.h"
#include "core/Utf8Check.h"
#include "fuzz/RestoredModel.h"

namespace
{
void restore (const juce::ValueTree& saved)
{
    if (!saved.isValid())
        return;

    // The lines a restore logs, with the tree's own type name and version text.
    logMessage ("Saved state of type {}, prev version: {}", saved.getType(), saved[IDs::version].toString());
    fuzz::useAsRestored (saved, {});
}
} // namespace

// A saved state as it comes back: the binary tree itself, and the settings file's memory-block text
// that holds it, read through the same check as the settings file before it becomes a string.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    restore (readSavedTree (gsl::span<const std::uint8_t> (data, size)));

    if (const auto text = wellFormedTextFromOutside (reinterpret_cast<const char*> (data), size))
        if (const auto block = decodeMemoryBlockText (*text))
            restore (readSavedTree (gsl::span<const std::uint8_t> (
                static_cast<const std::uint8_t*> (block->getData()), block->getSize())));
    return 0;
}
