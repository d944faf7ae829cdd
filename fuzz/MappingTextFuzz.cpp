#include "core/BezierPoints.h"
#include "core/IdentifiersModel.h"
#include "core/MappingText.h"
#include "core/PresetCodec.h"
#include "core/Utf8Check.h"

#include <cstdlib>

// The text forms of a mapping as they come back from a bank file or a saved state.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Any bytes, made a string as every text from outside is.
    const auto text = stringFromOutside (reinterpret_cast<const char*> (data), size);

    const auto aux = decodeAuxMidi (text);
    if (decodeAuxMidi (auxMidiToString (aux)) != aux)
        std::abort();

    const auto event = decodeButtonEvent (text);
    if (decodeButtonEvent (buttonEventToString (event)) != event)
        std::abort();

    curvePointsToString (BezierPoints (text));
    Yuvo::NameField::fromString (text).toString();

    // A mapping of each kind whose properties are all this text, as a bank file could hold it.
    for (int type = 16; type <= 21; ++type)
    {
        juce::ValueTree mapping (IDs::MAPPING);
        mapping.setProperty (IDs::type, type, nullptr);
        for (const auto& property :
             {IDs::center_value, IDs::points, IDs::curve_type, IDs::aux_midi, IDs::display_norm_t,
              IDs::sensitivity, IDs::tap_velocity_output_id, IDs::click_type, IDs::button_event})
            mapping.setProperty (property, text, nullptr);

        convertSlotToMapping (convertMappingToSlot (mapping, 16));
    }
    return 0;
}
