#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace input
{
// A window manager tells a window where it is whenever it raises, focuses or answers it, also when
// nothing moved (openbox does on a click, on a menu's window shown beside it, on a focus change). The
// framework takes every such notice for a move of a window with a title bar and closes the menu that
// is open over it: a list opened by a click or by the keyboard then vanishes before the keys meant for
// it arrive, which go to the window's shortcuts instead. While this lives, a notice that repeats a
// window's last place unchanged is dropped before the framework reads it; a real move still closes
// the menus. Message thread; one at a time.
class RestatedPlaceFilter
{
public:
    // Opens the framework's display when it is not open yet.
    RestatedPlaceFilter();
    ~RestatedPlaceFilter();

private:
    bool installed = false;

    JUCE_DECLARE_NON_COPYABLE (RestatedPlaceFilter)
};
} // namespace input
