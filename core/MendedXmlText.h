#pragma once

#include "core/SavedTreeReader.h"

#include <juce_data_structures/juce_data_structures.h>

#include <gsl/span>

#include <cstdint>
#include <optional>
#include <vector>

// An attribute of an XML text that held bytes that are not UTF-8: its element, counted from the root (0) in
// the order the start tags come, and the attribute's name.
struct MendedAttribute
{
    int element = 0;
    juce::String name;
};

struct MendedXmlText
{
    juce::String text;
    std::vector<MendedAttribute> mended;
};

// The XML text of bytes from outside (a leading byte-order mark left out) whose attribute values may hold
// bytes that are not UTF-8: a name typed in a Latin-1 editor, or a bank saved by an older version. Each
// sequence that carries no character in a value or a comment becomes U+FFFD, as in a saved session
// (readSavedTreeMendingTexts), and the value is listed. Nothing when the bytes are not text: a zero byte,
// or such a sequence anywhere else (in a tag's or an attribute's name, between elements).
std::optional<MendedXmlText> mendXmlAttributeValues (gsl::span<const std::uint8_t> bytes);

// Where the mended attributes lie in the tree made from that text by juce::ValueTree::fromXml: the child
// indices from the root down and the property, as readSavedTreeMendingTexts lists them.
std::vector<MendedText> locateMendedAttributes (const juce::ValueTree& tree,
                                                const std::vector<MendedAttribute>& mended);
