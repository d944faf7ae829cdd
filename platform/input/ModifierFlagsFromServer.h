#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace input
{
// The framework keeps its modifier flags (Shift, Ctrl, Alt) from the key events its windows receive: a
// release the window manager takes for a chord of its own (the Alt of Alt+F4, Alt+Tab, a workspace switch)
// never reaches it, and every later key would read as Alt+key until the pointer moves over a window. While
// this lives, the flags follow the server's keyboard: they are set from the state each key event carries
// before the framework handles it, and from the keys held down that the server reports whenever a window of
// the program gains the focus. Message thread; one at a time: a second one while one lives does nothing.
class ModifierFlagsFromServer
{
public:
    // Opens the framework's display when it is not open yet.
    ModifierFlagsFromServer();
    ~ModifierFlagsFromServer();

private:
    JUCE_DECLARE_NON_COPYABLE (ModifierFlagsFromServer)
};
} // namespace input
