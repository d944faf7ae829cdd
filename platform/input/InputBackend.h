#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace input
{
// A top-level window of the desktop; 0 is none.
using WindowId = juce::uint64;
// A key of the system keyboard as the backend sends it; 0 is none.
using KeyId = juce::uint32;

// One key going down or up anywhere on the desktop.
struct KeyEvent
{
    // The key as a juce::KeyPress code: the key's unshifted character (letters upper case) or the
    // framework's constant for a navigation or function key; 0 for a key that has neither.
    int keyCode = 0;
    // Shift 1, Ctrl 2 or Alt 4 when the key is one of these modifiers, else 0.
    int modifierFlag = 0;
    bool isPress = true;
    // The key itself, as sendKey takes it.
    KeyId key = 0;
};

// The desktop's keyboard and windows: a global key listener, key simulation, the foreground window and
// the stacking order. Calls come from the message thread, and key events are delivered there.
class InputBackend
{
public:
    virtual ~InputBackend() = default;

    virtual void setKeyEventSink (std::function<void (const KeyEvent&)> sink) = 0;
    // Takes every key of the desktop for the sink, keeping it from all other applications.
    virtual bool grabKeyboard() = 0;
    virtual void ungrabKeyboard() = 0;

    // The key that types a printable character (33 to 126) whatever shift state it needs, or the key
    // of a juce::KeyPress code otherwise; 0 when the keyboard has none and none can be made for it.
    virtual KeyId keyForKeyCode (int keyCode) = 0;
    // Whether keyForKeyCode would find or make a key for the code, without making one.
    virtual bool canSendKeyCode (int keyCode) { return keyForKeyCode (keyCode) != 0; }
    // The key of the modifier flag Shift 1, Ctrl 2 or Alt 4.
    virtual KeyId keyForModifier (int flag) = 0;
    // Media keys 0 to 5: mute, volume up, volume down, play/pause, next track, previous track.
    virtual KeyId keyForMediaKey (int number) = 0;
    virtual void sendKey (KeyId key, bool down) = 0;
    // Leaves the keyboard map as it was before keys it lacked were given codes to be typed by.
    virtual void returnSpareKeys() {}
    // The keys held down on the desktop now, whoever holds them.
    virtual std::vector<KeyId> getKeysDown() = 0;
    // The keys the device that sendKey types through holds down now: none of them is held on the user's
    // own keyboard. Empty when the desktop cannot tell.
    virtual std::vector<KeyId> getSentKeysDown() { return {}; }
    // The desktop's name, as a record of keys held on it names it; empty without a desktop.
    virtual juce::String getDisplayName() { return {}; }
    // The key's name for people reading a file or a log ("Shift_L"); its number when it has none.
    virtual juce::String getKeyName (KeyId key) = 0;

    // Visible top-level windows, topmost first.
    virtual std::vector<WindowId> getVisibleWindows() = 0;
    virtual juce::String getWindowTitle (WindowId window) = 0;
    // The title window lists and window tools read, beside the one the framework sets.
    virtual void setWindowTitle (WindowId window, const juce::String& title) = 0;
    // 0 when the window does not say.
    virtual int getWindowProcessId (WindowId window) = 0;
    virtual WindowId getForegroundWindow() = 0;
    // Whether the keyboard's input goes to the window (or a window inside it) now.
    virtual bool hasKeyboardFocus (WindowId window) = 0;
    virtual void setForegroundWindow (WindowId window) = 0;
    virtual void raiseToTop (WindowId window) = 0;
    virtual void placeBelow (WindowId window, WindowId sibling) = 0;
};
} // namespace input
