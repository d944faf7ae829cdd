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
// releases too. The keys do not repeat while held, however long the step takes.
void typeChordOnServer (const std::vector<std::string>& keyNames, const std::function<void()>& whileHeld);

// Presses the key and holds it down for a moment before releasing it, as a finger does: what the program does
// on the press alone is done before the release arrives.
void pressAndHoldOnServer (const std::string& keyName, int holdMilliseconds = 150);

// Types the text key by key: lower-case letters, digits, spaces, full stops, hyphens and slashes.
void typeTextOnServer (const juce::String& text);

// Moves the pointer to the point of the screen, as a hand on the mouse does.
void movePointerOnServer (juce::Point<int> position);

struct _XDisplay;

// The presses of a key that the X server sends a window (by its native handle), as it does while a held key
// repeats into the window with the focus, heard on a connection of their own from when this is made: the
// window's own client still gets each one.
class KeyPressesSentTo
{
public:
    KeyPressesSentTo (unsigned long window, const std::string& keyName);
    ~KeyPressesSentTo();

    // Whether a press has come since this was made or since the last call that said so; never waits.
    bool heard();

    KeyPressesSentTo (const KeyPressesSentTo&) = delete;
    KeyPressesSentTo& operator= (const KeyPressesSentTo&) = delete;

private:
    _XDisplay* display;
    unsigned int code = 0;
};

// Keys a hand holds down and lets go of one at a time, by their key names, in whatever order a chord's keys
// go up; the server synced after each. Whatever is still held goes up when this goes.
class HeldKeysOnServer
{
public:
    HeldKeysOnServer();
    ~HeldKeysOnServer();

    void press (const std::string& keyName);
    void release (const std::string& keyName);

    HeldKeysOnServer (const HeldKeysOnServer&) = delete;
    HeldKeysOnServer& operator= (const HeldKeysOnServer&) = delete;

private:
    _XDisplay* display;
    std::vector<unsigned char> held;
};

// The left mouse button a hand holds down where the pointer is, pressed when this is made and let go by
// `release` or when this goes; the server synced after each.
class HeldButtonOnServer
{
public:
    HeldButtonOnServer();
    ~HeldButtonOnServer();

    void release();

    HeldButtonOnServer (const HeldButtonOnServer&) = delete;
    HeldButtonOnServer& operator= (const HeldButtonOnServer&) = delete;

private:
    _XDisplay* display;
};
