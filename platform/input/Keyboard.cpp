#include "platform/input/Keyboard.h"

#include "platform/input/X11InputBackend.h"

#include <algorithm>

namespace keyboard
{
namespace
{
    constexpr int modifierFlagsInOrder[] = {
        juce::ModifierKeys::shiftModifier, juce::ModifierKeys::ctrlModifier, juce::ModifierKeys::altModifier};
    constexpr int mediaKeyCount = 6;

    // Process-wide, created at first use and kept until the process ends.
    struct State
    {
        juce::CriticalSection listLock;
        std::vector<KeyboardListenerHandle*> listeners;

        juce::CriticalSection hookLock;
        bool grabbed = false;

        juce::CriticalSection backendLock;
        std::unique_ptr<input::InputBackend> backend;
        std::vector<input::KeyId> heldKeys;
        std::function<void (const juce::String&)> log;

        WindowId rememberedForeground = 0;
    };

    State& state()
    {
        static auto* const instance = new State();
        return *instance;
    }

    void log (const juce::String& text)
    {
        if (auto& sink = state().log; sink != nullptr)
            sink (text);
        else
            juce::Logger::writeToLog (text);
    }

    void deliverKeyEvent (const input::KeyEvent& event)
    {
        auto& s = state();
        const juce::ScopedLock listLock (s.listLock);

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

    void sendKey (input::KeyId key, bool down)
    {
        auto& s = state();
        const juce::ScopedLock lock (s.backendLock);
        backend().sendKey (key, down);

        s.heldKeys.erase (std::remove (s.heldKeys.begin(), s.heldKeys.end(), key), s.heldKeys.end());
        if (down)
            s.heldKeys.push_back (key);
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
    s.listeners.push_back (this);
}

KeyboardListenerHandle::~KeyboardListenerHandle()
{
    auto& s = state();
    const juce::ScopedLock listLock (s.listLock);
    s.listeners.erase (std::remove (s.listeners.begin(), s.listeners.end(), this), s.listeners.end());

    if (s.listeners.empty())
    {
        const juce::ScopedLock hookLock (s.hookLock);
        if (std::exchange (s.grabbed, false))
            backend().ungrabKeyboard();
    }
}

std::unique_ptr<KeyboardListenerHandle>
addKeyboardListener (std::function<bool (const juce::KeyPress&)> callback)
{
    return std::make_unique<KeyboardListenerHandle> (std::move (callback));
}

void simulateKeyPress (const juce::KeyPress& key, bool keyDown)
{
    const juce::ScopedLock lock (state().backendLock);
    auto& desktop = backend();

    const auto mainKey = desktop.keyForKeyCode (key.getKeyCode());
    if (mainKey == 0)
        return;

    std::vector<input::KeyId> keys;
    for (const auto flag : modifierFlagsInOrder)
        if ((key.getModifiers().getRawFlags() & flag) != 0)
            if (const auto modifierKey = desktop.keyForModifier (flag); modifierKey != 0)
                keys.push_back (modifierKey);
    keys.push_back (mainKey);

    if (!keyDown)
        std::reverse (keys.begin(), keys.end());
    for (const auto k : keys)
        sendKey (k, keyDown);
}

void releaseHeldKeys()
{
    auto& s = state();
    const juce::ScopedLock lock (s.backendLock);
    const auto held = s.heldKeys;
    std::for_each (held.rbegin(), held.rend(), [] (input::KeyId k) { sendKey (k, false); });
}

void simulateMediaKey (int number, bool keyDown)
{
    // Any other number would name no key at all.
    if (number < 0 || number >= mediaKeyCount)
        return;

    const juce::ScopedLock lock (state().backendLock);
    if (const auto key = backend().keyForMediaKey (number); key != 0)
        sendKey (key, keyDown);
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
    simulateKeyPress (key, true);
    simulateKeyPress (key, false);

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
    const juce::ScopedLock hookLock (s.hookLock);
    const juce::ScopedLock lock (s.backendLock);
    if (std::exchange (s.grabbed, false) && s.backend != nullptr)
        s.backend->ungrabKeyboard();
    s.backend = std::move (newBackend);
    s.heldKeys.clear();
    if (s.backend != nullptr)
        s.backend->setKeyEventSink (deliverKeyEvent);
}

void setLogSink (std::function<void (const juce::String&)> sink)
{
    state().log = std::move (sink);
}
} // namespace keyboard
