#pragma once

#include "platform/input/InputBackend.h"

// The X key symbols of the keys the program learns and types, as the framework's key codes name them.
// Free of Xlib's headers, whose KeyPress macro would hide the framework's class.
namespace X11KeySymbols
{
// A key of the desktop as a listener receives it: its character or the framework's constant, and the
// modifier it is.
input::KeyEvent translate (unsigned long keysym, bool isPress, input::KeyId key);
// The symbol that types the juce::KeyPress code; 0 for none.
unsigned long keysymForKeyCode (int keyCode);
// The symbol of the modifier flag Shift 1, Ctrl 2 or Alt 4; 0 for any other.
unsigned long keysymForModifier (int flag);
// The symbol of media key 0 to 5; 0 for any other number.
unsigned long keysymForMediaKey (int number);
} // namespace X11KeySymbols
