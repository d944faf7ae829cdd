#include "core/IdentifiersModel.h"
#include "core/MendedXmlText.h"
#include "core/TextFileCheck.h"
#include "fuzz/RestoredModel.h"

// A preset bank file as the user picks it: its bytes through the text check that mends names, the
// framework's XML reader, the mended names found in the tree, and the bank handed to the codec as a loaded
// bank is.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto text = mendXmlAttributeValues ({data, size});
    if (!text.has_value())
        return 0;

    const auto xml = parseXmlFromOutside (text->text);
    if (xml == nullptr)
        return 0;

    const auto bank = juce::ValueTree::fromXml (*xml);
    for (const auto& mended : locateMendedAttributes (bank, text->mended))
    {
        auto node = bank;
        for (const auto index : mended.path)
            node = node.getChild (index);
        if (!node.hasProperty (mended.property))
            __builtin_trap();
    }
    if (bank.hasType (IDs::PRESET_BANK))
        fuzz::useAsRestored (bank, {});
    return 0;
}
