#include "core/SettingsFileSaving.h"

#include <gtest/gtest.h>

#include <random>

// The saved session and its plug-ins' states are read back by the framework's decoder, and a file
// written before must compare equal to one written now: the text is the framework's, character for
// character, whatever the length's remainder of three and whatever the bytes.
TEST (MemoryBlockText, IsTheFrameworksTextOfTheSameBytes)
{
    std::mt19937 random (7);
    for (const auto size : {0, 1, 2, 3, 4, 5, 6, 7, 64, 1000, 65537})
    {
        SCOPED_TRACE (size);
        juce::MemoryBlock block;
        // The framework's sized constructor clears a null block for size 0.
        if (size > 0)
            block.setSize ((std::size_t) size);
        for (std::size_t i = 0; i < block.getSize(); ++i)
            block[i] = (char) (random() & 0xff);

        const auto text = memoryBlockText (block);
        EXPECT_EQ (text, block.toBase64Encoding());
        juce::MemoryBlock decoded;
        ASSERT_TRUE (decoded.fromBase64Encoding (text));
        ASSERT_EQ (decoded.getSize(), block.getSize());
        // The framework compares two empty blocks through a null pointer.
        if (size > 0)
            EXPECT_EQ (decoded, block);
    }

    // Every bit set and none, where an error of one bit shows in each character.
    for (const auto fill : {0x00, 0xff, 0x5a})
    {
        SCOPED_TRACE (fill);
        juce::MemoryBlock block (10, false);
        block.fillWith ((juce::uint8) fill);
        EXPECT_EQ (memoryBlockText (block), block.toBase64Encoding());
    }
}
