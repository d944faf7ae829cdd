#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <string>
#include <vector>

// Keys and the pointer as a user moves them: through XTest, into whichever window the X server gives the
// input focus, with no say in where that is. Each call releases exactly the keys it pressed.

// Presses and releases the keys one after the other, by their key names ("Return", "Tab", "Down").
void typeKeysOnServer (const std::vector<std::string>& keyNames);

// Holds the keys down together, modifiers first ("Control_L", "s"), then lets go of them.
void typeChordOnServer (const std::vector<std::string>& keyNames);

// The same, but every key stays down until the step has returned, and then the modifiers go up before the
// last key, as a hand keeps a window manager's chord down until the window has closed or the desktop has
// changed: the window manager holds the keyboard while the chord's last key is down, and takes the modifiers'
// releases too.
void typeChordOnServer (const std::vector<std::string>& keyNames, const std::function<void()>& whileHeld);

// Presses the key and holds it down for a moment before releasing it, as a finger does: what the program does
// on the press alone is done before the release arrives.
void pressAndHoldOnServer (const std::string& keyName, int holdMilliseconds = 150);

// Types the text key by key: lower-case letters, digits, spaces, full stops, hyphens and slashes.
void typeTextOnServer (const juce::String& text);

// Moves the pointer to the point of the screen, as a hand on the mouse does.
void movePointerOnServer (juce::Point<int> position);
