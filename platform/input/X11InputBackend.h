#pragma once

#include "platform/input/InputBackend.h"

#include <memory>

namespace input
{
// The desktop on an X server, over a connection of its own whose events are handled on the message
// thread: a keyboard grab on the root window to listen, XTest to type, EWMH properties for windows
// with plain X requests where no window manager runs. Errors caused by windows that vanished meanwhile
// are ignored. Without a display every call does nothing, which is logged once.
class X11InputBackend final : public InputBackend
{
public:
    using LogSink = std::function<void (const juce::String&)>;

    // An empty display name means $DISPLAY.
    X11InputBackend (const juce::String& displayName, LogSink log);
    ~X11InputBackend() override;

    bool isConnected() const;

    void setKeyEventSink (std::function<void (const KeyEvent&)> sink) override;
    bool grabKeyboard() override;
    void ungrabKeyboard() override;

    // A key the keyboard map lacks is lent a spare key code of the map (one with no symbol) until
    // returnSpareKeys or the end of this backend, checked with the server before each use.
    KeyId keyForKeyCode (int keyCode) override;
    bool canSendKeyCode (int keyCode) override;
    KeyId keyForModifier (int flag) override;
    KeyId keyForMediaKey (int number) override;
    void sendKey (KeyId key, bool down) override;
    // Those the XTest keyboard holds down stay lent, so that their release types what their press did.
    void returnSpareKeys() override;
    std::vector<KeyId> getKeysDown() override;
    // What the server's XTest keyboard holds down.
    std::vector<KeyId> getSentKeysDown() override;
    juce::String getDisplayName() override;
    juce::String getKeyName (KeyId key) override;

    std::vector<WindowId> getVisibleWindows() override;
    juce::String getWindowTitle (WindowId window) override;
    void setWindowTitle (WindowId window, const juce::String& title) override;
    int getWindowProcessId (WindowId window) override;
    WindowId getForegroundWindow() override;
    bool hasKeyboardFocus (WindowId window) override;
    void setForegroundWindow (WindowId window) override;
    void raiseToTop (WindowId window) override;
    void placeBelow (WindowId window, WindowId sibling) override;

private:
    struct Connection;
    std::unique_ptr<Connection> connection;

    JUCE_DECLARE_NON_COPYABLE (X11InputBackend)
};

// The framework looks up the window-manager protocol atoms (the close request among them) without
// creating them, and takes none it does not find: on an X server where no window manager or other
// client has made them yet, its windows would never hear a close request. This makes them on $DISPLAY,
// and must live from before the framework opens its display until it has: while it is held, the server
// keeps its atoms even when it has no other client.
class WindowProtocolAtoms
{
public:
    WindowProtocolAtoms();
    ~WindowProtocolAtoms();

private:
    void* display = nullptr;

    JUCE_DECLARE_NON_COPYABLE (WindowProtocolAtoms)
};
} // namespace input
