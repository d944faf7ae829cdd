#include "core/SharedTables.h"

#include <BinaryData.h>

const std::map<int, juce::String> mappingTypeNames{
    {Tilt, "Tilt"}, {Pan, "Pan"}, {Roll, "Roll"}, {Vibrato, "Vibrato"}, {Tap, "Tap"}, {Click, "Click"},
};

const std::map<int, const char*> mappingTypeIcons{
    {Tilt, BinaryData::tilt_svg},    {Pan, BinaryData::pan_svg}, {Roll, BinaryData::roll_svg},
    {Vibrato, BinaryData::vibr_svg}, {Tap, BinaryData::tap_svg}, {Click, BinaryData::click_svg},
};

const std::map<int, const char*> mappingDirectionIcons{
    {Tilt, BinaryData::Directionnew_svg},
    {Pan, BinaryData::Directionnew_svg},
    {Roll, BinaryData::Directionnew_svg},
    {Vibrato, BinaryData::Directionnew_svg},
};

const std::map<std::uint8_t, const char*> buttonIcons{
    {0, BinaryData::UP01_svg},
    {1, BinaryData::click_svg},
    {2, BinaryData::DOWN01_svg},
};

const std::array<const char*, 2> slotLetterIcons{BinaryData::Anew_svg, BinaryData::Bnew_svg};
