#pragma once

#include "platform/input/InputBackend.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The program's only contact with the desktop keyboard outside its own windows: it learns keys typed
// anywhere, types keys into whatever application has the focus, and moves windows in the stacking order.
namespace keyboard
{
using WindowId = input::WindowId;
enum class ProcessId : int
{
};

// One registered listener. While at least one exists, every key of the desktop goes to the listeners
// and reaches no application; so does the release of a key pressed meanwhile, after the last listener
// has gone. Keys this process types itself reach no listener. Listeners are called on the message
// thread, in registration order, and must not add or remove listeners from their callback.
class KeyboardListenerHandle
{
public:
    explicit KeyboardListenerHandle (std::function<bool (const juce::KeyPress&)> callbackToUse);
    ~KeyboardListenerHandle();

    std::function<bool (const juce::KeyPress&)> callback;
    // The modifiers this listener has seen go down and not up yet: Shift 1, Ctrl 2, Alt 4.
    juce::uint32 modifierFlags = 0;

    JUCE_DECLARE_NON_COPYABLE (KeyboardListenerHandle)
};

std::unique_ptr<KeyboardListenerHandle>
addKeyboardListener (std::function<bool (const juce::KeyPress&)> callback);

// Sends the key with its modifiers: modifiers then key when pressed, the reverse when released. A
// printable character is typed by the key of that character, without the shift it may need.
// Each press is a stroke that holds its keys until a release of the same key lets go of it, and a release
// lets go of exactly the keys its stroke pressed, whatever the keyboard map says by then. A key goes
// down with the first stroke that holds it and up with the last, modifiers included; a release that no
// stroke of that key holds does nothing. A key already down when a stroke would press it (another
// application or the user holds it) is neither pressed nor released. A key that cannot be typed (see
// canType) sends nothing, its modifiers neither, and is logged once.
void simulateKeyPress (const juce::KeyPress& key, bool keyDown);
// Lets go of every stroke held, newest first.
void releaseHeldKeys();
// Media keys 0 to 5: mute, volume up, volume down, play/pause, next track, previous track. Strokes as
// above.
void simulateMediaKey (int number, bool keyDown);
// Gives back the codes of the keyboard map lent to keys it lacked, so that the map is left as it was
// found; one a stroke holds stays lent. Before the program ends.
void returnSpareKeys();

// A key this process holds down.
struct HeldKey
{
    input::KeyId key;
    juce::String name;
};

// The keys this process has sent down and not up yet, oldest first.
std::vector<HeldKey> getHeldKeys();
// Called on the thread of the stroke whenever the keys this process holds down change: before keys go
// down, which getHeldKeys then already lists, and after keys have come up. Null for none.
void setHeldKeysListener (std::function<void()> listener);
// Releases those of the keys that the device this process types through still holds down and that no
// stroke of this process holds: keys a process that ended without letting go left down. A key the user
// or another device holds stays down. Their names, in the order given.
juce::StringArray releaseKeysLeftDown (const std::vector<input::KeyId>& keys);
// The desktop keys are typed on, as a record of held keys names it; empty without one.
juce::String getDisplayName();
// Whether the key can be typed on this desktop's keyboard map, borrowing a spare key where it has none.
bool canType (const juce::KeyPress& key);

// Brings the window to the front, types the key there once it has the focus (not at all when it does
// not take it within 200 ms) and, after the delay, puts the window back in its place and the focus back
// where it was.
void simulateKeyPressWithTemporaryFocus (const juce::KeyPress& key, WindowId window, int delayMs);
// The same with the first titled visible window of the process.
void simulateKeyPressWithTemporaryFocus (const juce::KeyPress& key, ProcessId process, int delayMs);

std::vector<WindowId> getVisibleWindows();
// The visible windows with a title that belong to the process, topmost first.
std::vector<WindowId> getProcessWindows (ProcessId process);
WindowId getFirstProcessWindow (ProcessId process);
juce::String getWindowTitle (WindowId window);
// Sets the standard title property the window lists of the desktop read.
void setWindowTitle (WindowId window, const juce::String& title);
// The window's place among the visible windows, or their number when it is not one of them.
int getZOrderIndex (WindowId window);
// Puts the window behind the one at the index (on top for 0); an index outside the list does nothing.
void setZOrderIndex (WindowId window, int index);

// Replaces the desktop backend; null brings back the default one, opened on first use.
void setBackend (std::unique_ptr<input::InputBackend> backend);
// Where failures are logged; the framework's current logger until set.
void setLogSink (std::function<void (const juce::String&)> sink);
} // namespace keyboard
