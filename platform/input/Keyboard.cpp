#include "platform/input/Keyboard.h"

#include "platform/input/X11InputBackend.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <vector>

namespace keyboard
{
namespace
{
    constexpr int modifierFlagsInOrder[] = {
        juce::ModifierKeys::shiftModifier, juce::ModifierKeys::ctrlModifier, juce::ModifierKeys::altModifier};
    constexpr int mediaKeyCount = 6;
    // How long a window may take to get the focus before a key is typed into it, and how often it is
    // asked meanwhile.
    constexpr juce::uint32 focusWaitMs = 200;
    constexpr int focusPollMs = 5;
    // How long the keyboard stays held, once the last listener has gone, for the release of a key that
    // went down while listening.
    constexpr int releaseWaitMs = 2000;

    struct OwnEvent
    {
        input::KeyId key;
        bool down;
        bool operator== (const OwnEvent&) const = default;
    };

    // A key goes down with its first holder and up with its last.
    struct KeyHolders
    {
        input::KeyId key;
        int holders;
        // False for a key that was down already, held by another application or the user: this
        // process neither pressed it nor may release it.
        bool sentDown;
    };

    // What a stroke types, as its press and release name it.
    struct StrokeName
    {
        int keyCode = 0;
        int modifiers = 0;
        bool isMediaKey = false;
        bool operator== (const StrokeName&) const = default;
    };

    // The keys a stroke sent down, in the order pressed. Its release lets go of these, whatever the
    // keyboard map says of its key by then: the user may have switched the layout meanwhile.
    struct HeldStroke
    {
        StrokeName name;
        std::vector<input::KeyId> keys;
    };

    void releaseGrabIfNoListener();

    // Ends the wait for keys pressed while listening to come up, when they do not.
    struct ReleaseWait final : juce::Timer
    {
        void timerCallback() override
        {
            stopTimer();
            releaseGrabIfNoListener();
        }
    };

    // Process-wide, created at first use and kept until the process ends, so that no thread finds it gone.
    // It holds no framework object that counts its instances: the framework checks those at its own end,
    // before the process ends.
    struct State
    {
        juce::CriticalSection listLock;
        std::vector<KeyboardListenerHandle*> listeners;
        // Keys the user pressed while the keyboard was held and has not released yet.
        std::vector<input::KeyId> userKeysDown;
        ReleaseWait releaseWait;

        juce::CriticalSection hookLock;
        // Also read where keys are sent, which takes no hook lock.
        std::atomic<bool> grabbed{false};

        juce::CriticalSection backendLock;
        std::unique_ptr<input::InputBackend> backend;
        // Every key a stroke of this process holds, oldest first, with the number of strokes holding it.
        std::vector<KeyHolders> heldKeys;
        // The strokes held down, oldest first.
        std::vector<HeldStroke> heldStrokes;
        std::function<void()> heldKeysListener;
        // Keys sent while the keyboard is held come back to this process's own grab.
        std::vector<OwnEvent> ownEventsDue;
        // Key commands that could not be typed and were logged.
        std::vector<juce::String> refusedKeys;
        std::function<void (const juce::String&)> log;

        WindowId rememberedForeground = 0;
    };

    // The backend's connection is served by the framework's loop, which ends before the process does: it
    // closes with the framework, giving back the keys it lent and the keyboard it holds.
    struct BackendCloser final : juce::DeletedAtShutdown
    {
        ~BackendCloser() override { setBackend (nullptr); }
    };

    State& state()
    {
        static auto* const instance = []
        {
            // Deleted by the framework at its end.
            new BackendCloser();
            return new State();
        }();
        return *instance;
    }

    template <typename Range, typename Value>
    bool contains (const Range& range, const Value& value)
    {
        return std::find (std::begin (range), std::end (range), value) != std::end (range);
    }

    void log (const juce::String& text)
    {
        if (auto& sink = state().log; sink != nullptr)
            sink (text);
        else
            juce::Logger::writeToLog (text);
    }

    input::InputBackend& backend();

    // Under the backend lock.
    std::vector<KeyHolders>::iterator findHeld (input::KeyId key)
    {
        auto& held = state().heldKeys;
        return std::find_if (held.begin(), held.end(), [key] (const KeyHolders& k) { return k.key == key; });
    }

    // Whether the event is one this process typed itself, or the repeat of a key it holds down. A repeat
    // the server made before this process's release of the key may still be on its way once the key is
    // no longer held; it comes before that release.
    bool isOwnEvent (const input::KeyEvent& event)
    {
        auto& s = state();
        const juce::ScopedLock lock (s.backendLock);
        const auto due =
            std::find (s.ownEventsDue.begin(), s.ownEventsDue.end(), OwnEvent{event.key, event.isPress});
        if (due != s.ownEventsDue.end())
        {
            s.ownEventsDue.erase (due);
            return true;
        }
        const auto held = findHeld (event.key);
        return event.isPress && ((held != s.heldKeys.end() && held->sentDown) ||
                                 contains (s.ownEventsDue, OwnEvent{event.key, false}));
    }

    // Under the list lock, with no listener left.
    void releaseGrab()
    {
        auto& s = state();
        s.userKeysDown.clear();
        s.releaseWait.stopTimer();
        const juce::ScopedLock hookLock (s.hookLock);
        if (!s.grabbed.exchange (false))
            return;

        const juce::ScopedLock lock (s.backendLock);
        s.ownEventsDue.clear();
        backend().ungrabKeyboard();
    }

    // Under the list lock, once the last listener has gone. A key still down (the one just learnt) would
    // otherwise have its release typed into the focused application; a release that never comes is not
    // waited for for ever.
    void releaseGrabOnceKeysAreUp()
    {
        auto& s = state();
        if (s.userKeysDown.empty())
        {
            releaseGrab();
            return;
        }

        s.releaseWait.startTimer (releaseWaitMs);
    }

    void releaseGrabIfNoListener()
    {
        auto& s = state();
        const juce::ScopedLock listLock (s.listLock);
        if (s.listeners.empty())
            releaseGrab();
    }

    void deliverKeyEvent (const input::KeyEvent& event)
    {
        auto& s = state();
        // Only keys that arrive while the keyboard is held were kept from the applications; the program's
        // own key commands are no keys the user typed.
        if (!s.grabbed || isOwnEvent (event))
            return;

        const juce::ScopedLock listLock (s.listLock);
        auto& down = s.userKeysDown;
        if (event.isPress && !contains (down, event.key))
            down.push_back (event.key);
        else if (!event.isPress)
            down.erase (std::remove (down.begin(), down.end(), event.key), down.end());

        for (auto* handle : s.listeners)
        {
            if (event.modifierFlag != 0)
            {
                if (event.isPress)
                    handle->modifierFlags |= (juce::uint32) event.modifierFlag;
                else
                    handle->modifierFlags &= ~(juce::uint32) event.modifierFlag;
            }

            if (event.isPress && event.keyCode != 0 && handle->callback != nullptr)
                handle->callback (
                    juce::KeyPress (event.keyCode, juce::ModifierKeys ((int) handle->modifierFlags), 0));
        }

        if (s.listeners.empty() && down.empty())
            releaseGrab();
    }

    input::InputBackend& backend()
    {
        auto& s = state();
        const juce::ScopedLock lock (s.backendLock);
        if (s.backend == nullptr)
        {
            s.backend = std::make_unique<input::X11InputBackend> (juce::String(), log);
            s.backend->setKeyEventSink (deliverKeyEvent);
        }
        return *s.backend;
    }

    // Under the backend lock.
    void sendKey (input::KeyId key, bool down)
    {
        auto& s = state();
        if (s.grabbed)
            s.ownEventsDue.push_back ({key, down});
        backend().sendKey (key, down);
    }

    // Under the backend lock. A gesture may send the same key many times a second.
    void logRefusedOnce (const juce::KeyPress& key)
    {
        const auto description = key.getTextDescription();
        auto& refused = state().refusedKeys;
        if (contains (refused, description))
            return;
        refused.push_back (description);
        log ("The key command " + description +
             " was not typed: the keyboard map has no key for it and no spare key to lend it");
    }

    void heldKeysChanged()
    {
        if (const auto& listener = state().heldKeysListener)
            listener();
    }

    // Under the backend lock.
    void holdStroke (const StrokeName& name, const std::vector<input::KeyId>& keys)
    {
        auto& s = state();
        std::optional<std::vector<input::KeyId>> downBefore;
        std::vector<input::KeyId> toSend;
        for (const auto key : keys)
        {
            if (const auto held = findHeld (key); held != s.heldKeys.end())
            {
                ++held->holders;
                continue;
            }

            if (!downBefore)
                downBefore = backend().getKeysDown();
            const auto sendDown = !contains (*downBefore, key);
            s.heldKeys.push_back ({key, 1, sendDown});
            if (sendDown)
                toSend.push_back (key);
        }
        s.heldStrokes.push_back ({name, keys});
        if (toSend.empty())
            return;

        // Told before the keys go down, so that a kill at any moment leaves none of them unrecorded.
        heldKeysChanged();
        for (const auto key : toSend)
            sendKey (key, true);
    }

    // Under the backend lock; the stroke is no longer among the held ones.
    void letGoOf (const std::vector<input::KeyId>& keys)
    {
        auto& s = state();
        auto changed = false;
        for (auto key = keys.rbegin(); key != keys.rend(); ++key)
        {
            const auto held = findHeld (*key);
            if (held == s.heldKeys.end() || --held->holders > 0)
                continue;
            if (held->sentDown)
                sendKey (*key, false);
            changed = changed || held->sentDown;
            s.heldKeys.erase (held);
        }
        if (changed)
            heldKeysChanged();
    }

    // Under the backend lock: the newest stroke of the name. A release that no stroke holds would take
    // the keys from whoever does hold them.
    void releaseStroke (const StrokeName& name)
    {
        auto& strokes = state().heldStrokes;
        const auto stroke = std::find_if (strokes.rbegin(), strokes.rend(),
                                          [&name] (const HeldStroke& h) { return h.name == name; });
        if (stroke == strokes.rend())
            return;
        const auto keys = std::move (stroke->keys);
        strokes.erase (std::next (stroke).base());
        letGoOf (keys);
    }

    // The window manager moves the focus in its own time: a key sent before would reach the window that
    // had it.
    bool waitForFocus (WindowId window)
    {
        const auto end = juce::Time::getMillisecondCounter() + focusWaitMs;
        for (;;)
        {
            if (backend().hasKeyboardFocus (window))
                return true;
            if (juce::Time::getMillisecondCounter() >= end)
                return false;
            juce::Thread::sleep (focusPollMs);
        }
    }
} // namespace

KeyboardListenerHandle::KeyboardListenerHandle (std::function<bool (const juce::KeyPress&)> callbackToUse)
    : callback (std::move (callbackToUse))
{
    auto& s = state();
    {
        const juce::ScopedLock hookLock (s.hookLock);
        if (!s.grabbed)
        {
            s.grabbed = backend().grabKeyboard();
            if (!s.grabbed)
                log ("Keyboard listener: the keyboard is held by another application; retrying at the next "
                     "listener");
        }
    }

    const juce::ScopedLock listLock (s.listLock);
    s.releaseWait.stopTimer();
    s.listeners.push_back (this);
}

KeyboardListenerHandle::~KeyboardListenerHandle()
{
    auto& s = state();
    const juce::ScopedLock listLock (s.listLock);
    s.listeners.erase (std::remove (s.listeners.begin(), s.listeners.end(), this), s.listeners.end());

    if (s.listeners.empty())
        releaseGrabOnceKeysAreUp();
}

std::unique_ptr<KeyboardListenerHandle>
addKeyboardListener (std::function<bool (const juce::KeyPress&)> callback)
{
    return std::make_unique<KeyboardListenerHandle> (std::move (callback));
}

void simulateKeyPress (const juce::KeyPress& key, bool keyDown)
{
    const juce::ScopedLock lock (state().backendLock);
    const StrokeName name{key.getKeyCode(), key.getModifiers().getRawFlags(), false};
    if (!keyDown)
    {
        releaseStroke (name);
        return;
    }

    auto& desktop = backend();

    const auto mainKey = desktop.keyForKeyCode (key.getKeyCode());
    if (mainKey == 0)
    {
        logRefusedOnce (key);
        return;
    }

    std::vector<input::KeyId> keys;
    for (const auto flag : modifierFlagsInOrder)
        if ((key.getModifiers().getRawFlags() & flag) != 0)
            if (const auto modifierKey = desktop.keyForModifier (flag); modifierKey != 0)
                keys.push_back (modifierKey);
    keys.push_back (mainKey);
    holdStroke (name, keys);
}

void releaseHeldKeys()
{
    auto& s = state();
    const juce::ScopedLock lock (s.backendLock);
    while (!s.heldStrokes.empty())
    {
        const auto keys = std::move (s.heldStrokes.back().keys);
        s.heldStrokes.pop_back();
        letGoOf (keys);
    }
}

void simulateMediaKey (int number, bool keyDown)
{
    // Any other number would name no key at all.
    if (number < 0 || number >= mediaKeyCount)
        return;

    const juce::ScopedLock lock (state().backendLock);
    const StrokeName name{number, 0, true};
    if (!keyDown)
    {
        releaseStroke (name);
        return;
    }

    if (const auto key = backend().keyForMediaKey (number); key != 0)
        holdStroke (name, {key});
}

void returnSpareKeys()
{
    auto& s = state();
    const juce::ScopedLock lock (s.backendLock);
    // None was lent before a backend was opened.
    if (s.backend != nullptr)
        s.backend->returnSpareKeys();
}

std::vector<HeldKey> getHeldKeys()
{
    auto& s = state();
    const juce::ScopedLock lock (s.backendLock);
    std::vector<HeldKey> keys;
    for (const auto& held : s.heldKeys)
        if (held.sentDown)
            keys.push_back ({held.key, backend().getKeyName (held.key)});
    return keys;
}

void setHeldKeysListener (std::function<void()> listener)
{
    auto& s = state();
    const juce::ScopedLock lock (s.backendLock);
    s.heldKeysListener = std::move (listener);
}

juce::StringArray releaseKeysLeftDown (const std::vector<input::KeyId>& keys)
{
    auto& s = state();
    const juce::ScopedLock lock (s.backendLock);
    const auto down = backend().getSentKeysDown();
    std::vector<input::KeyId> released;
    juce::StringArray names;
    for (const auto key : keys)
    {
        if (!contains (down, key) || contains (released, key) || findHeld (key) != s.heldKeys.end())
            continue;
        sendKey (key, false);
        released.push_back (key);
        names.add (backend().getKeyName (key));
    }
    return names;
}

juce::String getDisplayName()
{
    const juce::ScopedLock lock (state().backendLock);
    return backend().getDisplayName();
}

bool canType (const juce::KeyPress& key)
{
    const juce::ScopedLock lock (state().backendLock);
    return backend().canSendKeyCode (key.getKeyCode());
}

void simulateKeyPressWithTemporaryFocus (const juce::KeyPress& key, WindowId window, int delayMs)
{
    if (window == 0)
        return;

    auto& s = state();
    const auto index = getZOrderIndex (window);
    if (s.rememberedForeground == 0)
        s.rememberedForeground = backend().getForegroundWindow();

    backend().setForegroundWindow (window);
    if (waitForFocus (window))
    {
        simulateKeyPress (key, true);
        simulateKeyPress (key, false);
    }
    else
    {
        log ("A key for another window was not typed: the window did not take the focus");
    }

    juce::Timer::callAfterDelay (
        delayMs,
        [window, index]
        {
            // Now on top, the window goes back behind the one that was above it.
            setZOrderIndex (window, index);
            if (const auto previous = std::exchange (state().rememberedForeground, 0); previous != 0)
                backend().setForegroundWindow (previous);
        });
}

void simulateKeyPressWithTemporaryFocus (const juce::KeyPress& key, ProcessId process, int delayMs)
{
    simulateKeyPressWithTemporaryFocus (key, getFirstProcessWindow (process), delayMs);
}

std::vector<WindowId> getVisibleWindows()
{
    return backend().getVisibleWindows();
}

std::vector<WindowId> getProcessWindows (ProcessId process)
{
    auto windows = getVisibleWindows();
    windows.erase (std::remove_if (windows.begin(), windows.end(),
                                   [&] (WindowId w)
                                   {
                                       return backend().getWindowProcessId (w) !=
                                                  static_cast<int> (process) ||
                                              backend().getWindowTitle (w).isEmpty();
                                   }),
                   windows.end());
    return windows;
}

WindowId getFirstProcessWindow (ProcessId process)
{
    const auto windows = getProcessWindows (process);
    return windows.empty() ? 0 : windows.front();
}

juce::String getWindowTitle (WindowId window)
{
    return backend().getWindowTitle (window);
}

void setWindowTitle (WindowId window, const juce::String& title)
{
    backend().setWindowTitle (window, title);
}

int getZOrderIndex (WindowId window)
{
    const auto windows = getVisibleWindows();
    return (int) std::distance (windows.begin(), std::find (windows.begin(), windows.end(), window));
}

void setZOrderIndex (WindowId window, int index)
{
    const auto windows = getVisibleWindows();
    if (index < 0 || (size_t) index >= windows.size() || windows[(size_t) index] == window)
        return;

    if (index == 0)
        backend().raiseToTop (window);
    else
        backend().placeBelow (window, windows[(size_t) index]);
}

void setBackend (std::unique_ptr<input::InputBackend> newBackend)
{
    auto& s = state();
    const juce::ScopedLock listLock (s.listLock);
    s.userKeysDown.clear();
    s.releaseWait.stopTimer();
    const juce::ScopedLock hookLock (s.hookLock);
    const juce::ScopedLock lock (s.backendLock);
    if (s.grabbed.exchange (false) && s.backend != nullptr)
        s.backend->ungrabKeyboard();
    s.backend = std::move (newBackend);
    const auto hadKeysDown =
        std::any_of (s.heldKeys.begin(), s.heldKeys.end(), [] (const KeyHolders& k) { return k.sentDown; });
    s.heldKeys.clear();
    s.heldStrokes.clear();
    s.ownEventsDue.clear();
    s.refusedKeys.clear();
    if (hadKeysDown)
        heldKeysChanged();
    if (s.backend != nullptr)
        s.backend->setKeyEventSink (deliverKeyEvent);
}

void setLogSink (std::function<void (const juce::String&)> sink)
{
    state().log = std::move (sink);
}
} // namespace keyboard
