#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace input
{
// The framework closes every pop-up menu (the menu bar's, a box's list) whenever a window with a native
// title bar hears a configure notice, taking it for a drag of the title bar. A window manager sends one
// whenever a window is placed, also where it already is, and the framework places its window again itself:
// at its first paint after three idle seconds, when it makes the window's image anew. A menu opened by a
// key after a pause then closed at once. While this lives, a configure notice of such a window that leaves
// it where the framework has it (same place, same size) reaches the framework as a gravity notice, which it
// handles alike but for the closing of menus. Message thread; one at a time: a second one while one lives
// does nothing.
class UnmovedConfigureFilter
{
public:
    // Opens the framework's display when it is not open yet.
    UnmovedConfigureFilter();
    ~UnmovedConfigureFilter();

private:
    JUCE_DECLARE_NON_COPYABLE (UnmovedConfigureFilter)
};
} // namespace input
