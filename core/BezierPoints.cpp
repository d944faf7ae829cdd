#include "core/BezierPoints.h"

#include "core/NumberText.h"
#include "core/StringFormatter.h"

#include <fmt/format.h>

BezierPoints::BezierPoints (const juce::String& text)
{
    if (text.isEmpty())
        return;

    const auto parts = juce::StringArray::fromTokens (text, "|", "");

    for (std::size_t i = 0; i < values.size(); ++i)
    {
        const auto index = static_cast<int> (i);
        values[i] = index < parts.size() ? readFloat (parts[index]) : 0.0f;
    }
}

juce::String curvePointsToString (const BezierPoints& points)
{
    return fmt::format ("{}", fmt::join (points.values, "|"));
}
