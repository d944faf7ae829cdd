#include "tests/support/ServerInput.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <thread>
#include <utility>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace
{
// One event at a time, the server synced after each, as a desktop delivers a person's keys: a batch reaches
// the window before the window manager acts on a chord and hides what the user meets (Alt+F4's Alt release).
void sendKeyEvent (Display* display, KeyCode code, bool down)
{
    XTestFakeKeyEvent (display, code, down ? True : False, CurrentTime);
    XSync (display, False);
}

void setAutoRepeat (Display* display, KeyCode code, bool on)
{
    XKeyboardControl control{};
    control.key = code;
    control.auto_repeat_mode = on ? AutoRepeatModeOn : AutoRepeatModeOff;
    XChangeKeyboardControl (display, KBKey | KBAutoRepeatMode, &control);
}

// The keys a step holds down do not repeat meanwhile: a hand lets go of a chord long before the server's
// repeat delay, and a step on a busy machine outlasts it, when a repeated Alt+F4 would close the next window
// too.
class RepeatsOff
{
public:
    RepeatsOff (Display* displayToUse, const std::vector<KeyCode>& codes)
        : display (displayToUse)
    {
        XKeyboardState state{};
        XGetKeyboardControl (display, &state);
        for (const auto code : codes)
            if ((state.auto_repeats[code / 8] & (1 << (code % 8))) != 0)
            {
                setAutoRepeat (display, code, false);
                repeating.push_back (code);
            }
        XSync (display, False);
    }

    ~RepeatsOff()
    {
        for (const auto code : repeating)
            setAutoRepeat (display, code, true);
        XSync (display, False);
    }

private:
    Display* display;
    std::vector<KeyCode> repeating;
};

// Without a step the keys go up in the reverse order; with one, the last key goes up last.
void pressTogether (const std::vector<std::string>& keyNames, const std::function<void()>& whileHeld = {})
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return;

    std::vector<KeyCode> codes;
    for (const auto& name : keyNames)
        if (const auto code = XKeysymToKeycode (display, XStringToKeysym (name.c_str())); code != 0)
            codes.push_back (code);
    {
        std::optional<RepeatsOff> repeatsOff;
        if (whileHeld != nullptr)
            repeatsOff.emplace (display, codes);
        for (const auto code : codes)
            sendKeyEvent (display, code, true);
        if (whileHeld != nullptr && !codes.empty())
        {
            whileHeld();
            std::rotate (codes.begin(), codes.end() - 1, codes.end());
        }
        for (auto code = codes.rbegin(); code != codes.rend(); ++code)
            sendKeyEvent (display, *code, false);
    }
    XCloseDisplay (display);
}
} // namespace

void typeKeysOnServer (const std::vector<std::string>& keyNames)
{
    for (const auto& name : keyNames)
        pressTogether ({name});
}

void typeChordOnServer (const std::vector<std::string>& keyNames)
{
    pressTogether (keyNames);
}

void typeChordOnServer (const std::vector<std::string>& keyNames, const std::function<void()>& whileHeld)
{
    pressTogether (keyNames, whileHeld);
}

void pressAndHoldOnServer (const std::string& keyName, int holdMilliseconds)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return;

    if (const auto code = XKeysymToKeycode (display, XStringToKeysym (keyName.c_str())); code != 0)
    {
        sendKeyEvent (display, code, true);
        std::this_thread::sleep_for (std::chrono::milliseconds (holdMilliseconds));
        sendKeyEvent (display, code, false);
    }
    XCloseDisplay (display);
}

void typeTextOnServer (const juce::String& text)
{
    static const std::map<juce::juce_wchar, std::string> named{
        {' ', "space"}, {'.', "period"}, {'-', "minus"}, {'/', "slash"}};
    std::vector<std::string> keys;
    for (const auto character : text)
    {
        const auto found = named.find (character);
        keys.push_back (found != named.end() ? found->second
                                             : juce::String::charToString (character).toStdString());
    }
    typeKeysOnServer (keys);
}

void movePointerOnServer (juce::Point<int> position)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return;
    XTestFakeMotionEvent (display, -1, position.x, position.y, CurrentTime);
    XSync (display, False);
    XCloseDisplay (display);
}

KeyPressesSentTo::KeyPressesSentTo (unsigned long window, const std::string& keyName)
    : display (XOpenDisplay (nullptr))
{
    if (display == nullptr)
        return;
    code = XKeysymToKeycode (display, XStringToKeysym (keyName.c_str()));
    XSelectInput (display, (Window) window, KeyPressMask);
    XSync (display, False);
}

KeyPressesSentTo::~KeyPressesSentTo()
{
    if (display != nullptr)
        XCloseDisplay (display);
}

bool KeyPressesSentTo::heard()
{
    if (display == nullptr)
        return false;
    while (XPending (display) > 0)
    {
        XEvent event{};
        XNextEvent (display, &event);
        if (event.type == KeyPress && event.xkey.keycode == code)
            return true;
    }
    return false;
}

HeldKeysOnServer::HeldKeysOnServer()
    : display (XOpenDisplay (nullptr))
{
}

HeldKeysOnServer::~HeldKeysOnServer()
{
    if (display == nullptr)
        return;
    for (auto code = held.rbegin(); code != held.rend(); ++code)
        sendKeyEvent (display, *code, false);
    XCloseDisplay (display);
}

void HeldKeysOnServer::press (const std::string& keyName)
{
    if (display == nullptr)
        return;
    if (const auto code = XKeysymToKeycode (display, XStringToKeysym (keyName.c_str()));
        code != 0 && std::find (held.begin(), held.end(), code) == held.end())
    {
        sendKeyEvent (display, code, true);
        held.push_back (code);
    }
}

void HeldKeysOnServer::release (const std::string& keyName)
{
    if (display == nullptr)
        return;
    const auto code = XKeysymToKeycode (display, XStringToKeysym (keyName.c_str()));
    if (const auto found = std::find (held.begin(), held.end(), code); found != held.end())
    {
        sendKeyEvent (display, code, false);
        held.erase (found);
    }
}

HeldButtonOnServer::HeldButtonOnServer()
    : display (XOpenDisplay (nullptr))
{
    if (display == nullptr)
        return;
    XTestFakeButtonEvent (display, Button1, True, CurrentTime);
    XSync (display, False);
}

HeldButtonOnServer::~HeldButtonOnServer()
{
    release();
}

void HeldButtonOnServer::release()
{
    if (display == nullptr)
        return;
    XTestFakeButtonEvent (display, Button1, False, CurrentTime);
    XSync (display, False);
    XCloseDisplay (std::exchange (display, nullptr));
}
