#pragma once

#include "platform/input/X11InputBackend.h"

#include <juce_events/juce_events.h>

// Xlib's macros (KeyPress, None, Status) would break the framework's headers after them.
#include "platform/input/X11SpareKeys.h"

#include <X11/Xlib.h>

#include <optional>
#include <vector>

namespace input
{
// Turns the errors of one display into a count while alive, so that a window that vanished between
// listing and use ends a request, not the process. Other displays keep the handler they had.
class ErrorTrap
{
public:
    explicit ErrorTrap (Display* displayToTrap);
    ~ErrorTrap();

private:
    static int handle (Display* source, XErrorEvent* error);

    Display* const display;
    static inline Display* trapped = nullptr;
    static inline XErrorHandler previous = nullptr;
};

// The backend's own connection to the X server. Its events are handled on the message thread.
struct X11InputBackend::Connection final : private juce::AsyncUpdater
{
    Connection (const juce::String& displayName, LogSink logToUse);
    ~Connection() override;

    // Replies read by a request can leave key events queued with nothing left to read on the socket.
    void drainQueuedEventsLater();
    void drainEvents();

    std::vector<unsigned long> windowProperty (Window window, Atom property, Atom type);
    juce::String textProperty (Window window, Atom property, Atom type);
    bool hasWindowManager();
    void sendToWindowManager (Atom type, Window window, long first, long second, long third);
    // To the very top (Above) or bottom (Below) of the stack, as far as the window manager lets it.
    void restack (Window window, long detail);
    // 0 when the window is gone.
    Window parentOf (Window window);
    Window topLevelOf (Window window);
    // The managed window that holds the keyboard focus; 0 when the focus is in none of them.
    Window managedWindowWithFocus();

    // What the server's XTest keyboard holds down.
    std::vector<KeyId> keysDownOnTestDevice();

    Display* display = nullptr;
    Window root = 0;
    LogSink log;
    std::optional<X11SpareKeys> spareKeys;
    std::function<void (const KeyEvent&)> sink;
    Atom netActiveWindow = 0, netClientList = 0, netClientListStacking = 0, netRestackWindow = 0,
         netSupportingWmCheck = 0, netWmName = 0, netWmPid = 0, utf8String = 0;

private:
    void handleAsyncUpdate() override;
};
} // namespace input
