#include "core/IdentifiersModel.h"
#include "core/TextFileCheck.h"
#include "core/Utf8Check.h"
#include "fuzz/RestoredModel.h"

// A preset bank file as the user picks it: its bytes through the text check, the framework's XML
// reader, and the bank it holds handed to the codec as a loaded bank is.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto text = wellFormedTextFromOutside (reinterpret_cast<const char*> (data), size);
    if (!text.has_value())
        return 0;

    const auto xml = parseXmlFromOutside (*text);
    if (xml == nullptr)
        return 0;

    const auto bank = juce::ValueTree::fromXml (*xml);
    if (bank.hasType (IDs::PRESET_BANK))
        fuzz::useAsRestored (bank, {});
    return 0;
}
