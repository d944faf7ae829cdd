#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <gsl/span>

#include <cstdint>
#include <optional>
#include <vector>

// Reads a tree in the framework's binary value-tree form from bytes that came from outside (a saved
// state, a file). The bytes are checked in full before the framework parses them: a count that runs
// past the end, a truncated or padded block, nesting deeper than any tree of ours, a name or text
// that is not well-formed UTF-8, or a node that names one property twice gives an invalid tree instead
// of a partial one, a huge allocation, a string that overruns its copies or a comparison of nothing.
juce::ValueTree readSavedTree (gsl::span<const std::uint8_t> bytes);

// A text value of a saved tree that was not well-formed UTF-8: the node it lies in, as the child indices
// from the root down, and the property that holds it.
struct MendedText
{
    std::vector<int> path;
    juce::Identifier property;
};

struct MendedSavedTree
{
    juce::ValueTree tree;
    std::vector<MendedText> mended;
};

// Reads as readSavedTree does, except that a text value that is not well-formed UTF-8 (Latin-1 letters,
// an overlong form, a sequence cut short) is read with each bad sequence replaced by U+FFFD and listed,
// so that a few bytes in a name do not cost the whole tree. The names of nodes and properties must
// still be well-formed; an invalid tree when the bytes are damaged in any other way.
MendedSavedTree readSavedTreeMendingTexts (gsl::span<const std::uint8_t> bytes);

// True when the bytes hold exactly one complete tree in that form.
bool isCompleteSavedTree (gsl::span<const std::uint8_t> bytes);

// Decodes the framework's memory-block text ("<byte count>.<six bits per character>") that came from
// outside. The framework's own decoder allocates whatever count the text names; this refuses a count
// that is not a plain number or that the characters after it cannot fill, so a damaged count never
// asks for a huge block. Nothing when the text is not of that form.
std::optional<juce::MemoryBlock> decodeMemoryBlockText (const juce::String& text);
