#pragma once

#include <fmt/format.h>
#include <juce_core/juce_core.h>

// Lets juce::String and juce::Identifier stand in fmt's "{}" placeholders.
template <>
struct fmt::formatter<juce::String> : fmt::formatter<fmt::string_view>
{
    template <typename FormatContext>
    auto format (const juce::String& text, FormatContext& context) const
    {
        return fmt::formatter<fmt::string_view>::format (
            fmt::string_view (text.toRawUTF8(), text.getNumBytesAsUTF8()), context);
    }
};

template <>
struct fmt::formatter<juce::Identifier> : fmt::formatter<juce::String>
{
    template <typename FormatContext>
    auto format (const juce::Identifier& id, FormatContext& context) const
    {
        return fmt::formatter<juce::String>::format (id.toString(), context);
    }
};
