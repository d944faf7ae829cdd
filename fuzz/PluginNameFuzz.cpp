#include "core/IdentifiersModel.h"
#include "core/SavedTreeReader.h"
#include "core/TextFileCheck.h"
#include "core/Utf8Check.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

// A plug-in's name in UTF-16, as a VST3 plug-in reports its parameter, program and plug-in names and
// as the framework's host converts it; once it enters the model, the saved state and the bank file
// written from it read back whole, with that name.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    std::vector<juce::CharPointer_UTF16::CharType> units;
    for (std::size_t i = 0; i + 1 < size; i += 2)
        units.push_back (static_cast<juce::CharPointer_UTF16::CharType> (data[i] | (data[i + 1] << 8)));
    units.push_back (0);

    const auto name = withWellFormedCharacters (juce::String (juce::CharPointer_UTF16 (units.data())));
    if (!isWellFormedUtf8 (name.toRawUTF8(), name.getNumBytesAsUTF8()))
        std::abort();

    juce::ValueTree mapping (IDs::MAPPING, {{IDs::parameter_id, 0}, {IDs::parameter_name, name}});
    juce::ValueTree preset (IDs::PRESET, {{IDs::id, "p"}}, {mapping});

    juce::MemoryBlock saved;
    {
        juce::MemoryOutputStream stream (saved, false);
        preset.writeToStream (stream);
    }
    const auto restored = readSavedTree (
        gsl::span<const std::uint8_t> (static_cast<const std::uint8_t*> (saved.getData()), saved.getSize()));
    if (restored.getChild (0)[IDs::parameter_name].toString() != name)
        std::abort();

    const auto xml = parseXmlFromOutside (preset.toXmlString());
    if (xml == nullptr ||
        juce::ValueTree::fromXml (*xml).getChild (0)[IDs::parameter_name].toString() != name)
        std::abort();
    return 0;
}
