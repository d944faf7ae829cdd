#pragma once

#include "platform/input/InputBackend.h"

// A desktop with no windows whose keyboard neither listens nor types: the base of the fakes that tests,
// benchmarks and fuzz targets put behind the keyboard. A fake numbers the keys itself and overrides
// what it records or checks; a key's name is its number.
class FakeDesktopKeyboard : public input::InputBackend
{
public:
    void setKeyEventSink (std::function<void (const input::KeyEvent&)>) override {}
    bool grabKeyboard() override { return false; }
    void ungrabKeyboard() override {}
    void sendKey (input::KeyId, bool) override {}
    std::vector<input::KeyId> getKeysDown() override { return {}; }
    juce::String getKeyName (input::KeyId key) override { return juce::String (key); }

    std::vector<input::WindowId> getVisibleWindows() override { return {}; }
    juce::String getWindowTitle (input::WindowId) override { return {}; }
    void setWindowTitle (input::WindowId, const juce::String&) override {}
    int getWindowProcessId (input::WindowId) override { return 0; }
    input::WindowId getForegroundWindow() override { return 0; }
    bool hasKeyboardFocus (input::WindowId) override { return false; }
    void setForegroundWindow (input::WindowId) override {}
    void raiseToTop (input::WindowId) override {}
    void placeBelow (input::WindowId, input::WindowId) override {}
};
