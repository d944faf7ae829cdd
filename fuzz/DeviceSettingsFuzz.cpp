#include "core/IdentifiersModel.h"
#include "core/PresetCodec.h"
#include "core/YuvoPacking.h"

// The controller's settings record, read and written into a controller's BUTTON nodes.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    Yuvo::ByteReader in{gsl::span<const std::uint8_t> (data, size)};
    const auto settings = Yuvo::decodeDeviceSettings (in);

    if (!settings.has_value())
        return 0;

    juce::ValueTree device (IDs::YUVO);
    for (int id = 0; id < 3; ++id)
        device.appendChild (juce::ValueTree (IDs::BUTTON).setProperty (IDs::id, id, nullptr), nullptr);

    settings->name.toString();
    populateButtonsFromCommandTable (device, settings->commands, nullptr);
    convertDeviceToSettings (device);
    return 0;
}
