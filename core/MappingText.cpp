#include "core/MappingText.h"

#include "core/IdentifiersModel.h"
#include "core/StringFormatter.h"

#include <vector>

Yuvo::AuxMidi decodeAuxMidi (const juce::ValueTree& mapping)
{
    return decodeAuxMidi (mapping[IDs::aux_midi].toString());
}

Yuvo::AuxMidi decodeAuxMidi (const juce::String& text)
{
    std::vector<int> digits;

    for (auto c : text)
        if (auto digit = juce::CharacterFunctions::getHexDigitValue (c); digit >= 0)
            digits.push_back (digit);

    // A stray digit would shift every byte after it, so only exactly three bytes count.
    if (digits.size() != 6)
        return {};

    auto byteAt = [&digits] (std::size_t i)
    { return static_cast<std::uint8_t> (digits[2 * i] * 16 + digits[2 * i + 1]); };

    Yuvo::AuxMidi aux;
    aux.status = byteAt (0);
    aux.data1 = byteAt (1);
    aux.data2 = byteAt (2);
    return aux;
}

juce::String auxMidiToString (const Yuvo::AuxMidi& aux)
{
    return fmt::format ("{:02x} {:02x} {:02x}", aux.status, aux.data1, aux.data2);
}

Yuvo::ButtonEvent decodeButtonEvent (const juce::String& text)
{
    const auto parts = juce::StringArray::fromTokens (text, "|", "");

    if (parts.size() != 2)
        return {};

    Yuvo::ButtonEvent event;
    event.button = static_cast<std::uint8_t> (parts[0].getIntValue());
    event.event = static_cast<std::uint8_t> (parts[1].getIntValue());
    return event;
}

juce::String buttonEventToString (const Yuvo::ButtonEvent& event)
{
    return fmt::format ("{}|{}", event.button, event.event);
}
