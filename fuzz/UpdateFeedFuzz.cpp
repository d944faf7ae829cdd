#include "core/TextFileCheck.h"
#include "platform/update/Appcast.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// An update feed as the server sends it, read as the check thread reads it: the program's guarded
// reader, then the appcast's items and the newest of them.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto root = parseXmlBytesFromOutside (juce::MemoryBlock (data, size));
    if (root == nullptr)
        return 0;

    const auto parsed = update::readAppcast (*root);
    if (const auto* items = std::get_if<std::vector<update::AppcastItem>> (&parsed))
    {
        const auto newest = update::findNewestNewer (*items, "0.12.3");
        // Only web pages reach the browser.
        if (newest && newest->address.isNotEmpty() && !newest->address.startsWithIgnoreCase ("http"))
            std::abort();
    }
    return 0;
}
