#include "processor/GoogleAnalyticsDestination.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// The usage-statistics file a run leaves for the next ("analytics_events.xml"), as it lies on disk:
// read through the guarded reader into the events to send first.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static const auto file = juce::File::createTempFile (".xml");
    if (!file.replaceWithData (data, size))
        std::abort();

    if (const auto events = readSavedEvents (file))
        for (const auto& event : *events)
            juce::URL::addEscapeChars (event.name + event.userID + event.parameters.getDescription(), true,
                                       true);
    return 0;
}
