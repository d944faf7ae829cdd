#pragma once

#include "core/YuvoRecords.h"

// The factory assignment of button gestures to commands: clicks of the down and up buttons step
// presets, holding the middle button resets movements, holding the up button enters edit mode and a
// click of the middle button activates. Commands 4 and 7 are left unbound.
inline const Yuvo::ButtonCommandTable defaultButtonCommands = []
{
    using namespace Yuvo;
    constexpr std::uint8_t up = 0, middle = 1, down = 2;

    ButtonCommandTable table;
    table.forCommand (static_cast<int> (ButtonCommand::nextPreset)).insert ({down, ButtonEvents::click});
    table.forCommand (static_cast<int> (ButtonCommand::previousPreset)).insert ({up, ButtonEvents::click});
    table.forCommand (static_cast<int> (ButtonCommand::resetMovements))
        .insert ({middle, ButtonEvents::longPress});
    table.forCommand (static_cast<int> (ButtonCommand::editMode)).insert ({up, ButtonEvents::longPress});
    table.forCommand (static_cast<int> (ButtonCommand::activate)).insert ({middle, ButtonEvents::click});
    return table;
}();
