#include "platform/input/Keyboard.h"
#include "platform/input/X11InputBackend.h"
#include "tests/support/MessageLoopWaits.h"
#include "tests/support/PrivateXServer.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// Xlib's headers define KeyPress as a macro.
using JuceKeyPress = juce::KeyPress;

#include <X11/XF86keysym.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace
{
constexpr int shift = juce::ModifierKeys::shiftModifier;
constexpr int ctrl = juce::ModifierKeys::ctrlModifier;
constexpr int alt = juce::ModifierKeys::altModifier;

struct Stroke
{
    KeySym keysym;
    bool down;
    bool operator== (const Stroke&) const = default;
};

std::ostream& operator<< (std::ostream& out, const Stroke& s)
{
    return out << XKeysymToString (s.keysym) << (s.down ? " down" : " up");
}

// The framework's own comparison takes 'a' for 'A'.
juce::String describe (const JuceKeyPress& key)
{
    return juce::String (key.getKeyCode()) + "/" + juce::String (key.getModifiers().getRawFlags());
}

class KeyboardOnX : public testing::Test
{
protected:
    static void SetUpTestSuite() { server = new PrivateXServer(); }
    static void TearDownTestSuite() { delete server; }

    void SetUp() override
    {
        if (server->name.isEmpty())
            GTEST_SKIP() << "Xvfb could not be started";

        other = XOpenDisplay (server->name.toRawUTF8());
        ASSERT_NE (other, nullptr);
        keyboard::setLogSink ([this] (const juce::String& line) { logLines.add (line); });
        keyboard::setBackend (std::make_unique<input::X11InputBackend> (
            server->name, [this] (const juce::String& line) { logLines.add (line); }));
    }

    void TearDown() override
    {
        keyboard::setBackend (nullptr);
        keyboard::setLogSink (nullptr);
        if (other != nullptr)
            XCloseDisplay (other);
    }

    static void pump (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

    // Types on the other connection, as the user's keyboard would.
    void press (KeySym keysym, bool down)
    {
        XTestFakeKeyEvent (other, XKeysymToKeycode (other, keysym), down ? True : False, CurrentTime);
        XSync (other, False);
    }

    bool otherGrabs()
    {
        const auto result = XGrabKeyboard (other, DefaultRootWindow (other), False, GrabModeAsync,
                                           GrabModeAsync, CurrentTime);
        XSync (other, False);
        return result == GrabSuccess;
    }

    void otherUngrabs()
    {
        XUngrabKeyboard (other, CurrentTime);
        XSync (other, False);
    }

    // The key events the other connection received while it held the keyboard.
    std::vector<Stroke> strokesSeenByOther()
    {
        pump (50);
        XSync (other, False);
        std::vector<Stroke> strokes;
        while (XPending (other) > 0)
        {
            XEvent event;
            XNextEvent (other, &event);
            if (event.type == KeyPress || event.type == KeyRelease)
                strokes.push_back ({XLookupKeysym (&event.xkey, 0), event.type == KeyPress});
        }
        return strokes;
    }

    Window createWindow (const char* title, int processId)
    {
        const auto window = XCreateSimpleWindow (other, DefaultRootWindow (other), 10, 10, 100, 100, 0, 0, 0);
        XStoreName (other, window, title);
        if (processId != 0)
        {
            const long pidValue = processId;
            XChangeProperty (other, window, XInternAtom (other, "_NET_WM_PID", False), XA_CARDINAL, 32,
                             PropModeReplace, reinterpret_cast<const unsigned char*> (&pidValue), 1);
        }
        XMapWindow (other, window);
        XSync (other, False);
        return window;
    }

    static inline PrivateXServer* server = nullptr;
    Display* other = nullptr;
    juce::StringArray logLines;
};

TEST_F (KeyboardOnX, ListenerGetsKeysAsTheFrameworkNamesThem)
{
    const struct
    {
        const char* name;
        std::vector<KeySym> held;
        std::vector<JuceKeyPress> expected;
    } cases[] = {
        {"Shift+A", {XK_Shift_L, XK_a}, {JuceKeyPress ('A', shift, 0)}},
        {"Shift alone", {XK_Shift_L}, {}},
        {"left arrow", {XK_Left}, {JuceKeyPress (JuceKeyPress::leftKey)}},
        {"Ctrl+Alt+Delete",
         {XK_Control_L, XK_Alt_L, XK_Delete},
         {JuceKeyPress (JuceKeyPress::deleteKey, ctrl | alt, 0)}},
        {"page down", {XK_Page_Down}, {JuceKeyPress (JuceKeyPress::pageDownKey)}},
        {"F12", {XK_F12}, {JuceKeyPress (JuceKeyPress::F12Key)}},
        {"Shift+1 gives the key's own character", {XK_Shift_R, XK_1}, {JuceKeyPress ('1', shift, 0)}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<juce::String> received, expected;
        const auto listener = keyboard::addKeyboardListener (
            [&] (const JuceKeyPress& key)
            {
                received.push_back (describe (key));
                return true;
            });
        for (const auto& key : c.expected)
            expected.push_back (describe (key));

        for (const auto keysym : c.held)
            press (keysym, true);
        for (auto it = c.held.rbegin(); it != c.held.rend(); ++it)
            press (*it, false);
        messageLoop::runUntil ([&] { return received.size() >= expected.size(); });

        EXPECT_EQ (received, expected);
    }
}

TEST_F (KeyboardOnX, TheKeyboardIsHeldExactlyWhileAListenerExists)
{
    auto listener = keyboard::addKeyboardListener ([] (const JuceKeyPress&) { return true; });
    EXPECT_FALSE (otherGrabs());

    listener.reset();
    EXPECT_TRUE (otherGrabs());
}

TEST_F (KeyboardOnX, AGrabHeldElsewhereIsLoggedAndTakenAtTheNextListener)
{
    ASSERT_TRUE (otherGrabs());
    int calls = 0;
    const auto counting = [&calls] (const JuceKeyPress&)
    {
        ++calls;
        return true;
    };
    const auto first = keyboard::addKeyboardListener (counting);
    EXPECT_EQ (logLines.size(), 1);

    otherUngrabs();
    const auto second = keyboard::addKeyboardListener (counting);
    EXPECT_FALSE (otherGrabs());

    press (XK_z, true);
    press (XK_z, false);
    messageLoop::runUntil ([&] { return calls >= 2; });
    EXPECT_EQ (calls, 2);
}

TEST_F (KeyboardOnX, SimulatedKeysGoModifiersFirstAndComeBackInReverse)
{
    const struct
    {
        const char* name;
        JuceKeyPress key;
        std::vector<Stroke> expected;
    } cases[] = {
        {"Ctrl+Shift+S",
         JuceKeyPress ('S', ctrl | shift, 0),
         {{XK_Shift_L, true},
          {XK_Control_L, true},
          {XK_s, true},
          {XK_s, false},
          {XK_Control_L, false},
          {XK_Shift_L, false}}},
        {"'!' is the key of '1' without Shift", JuceKeyPress ('!'), {{XK_1, true}, {XK_1, false}}},
        {"space", JuceKeyPress (' '), {{XK_space, true}, {XK_space, false}}},
        {"Alt+F5",
         JuceKeyPress (JuceKeyPress::F5Key, alt, 0),
         {{XK_Alt_L, true}, {XK_F5, true}, {XK_F5, false}, {XK_Alt_L, false}}},
    };

    ASSERT_TRUE (otherGrabs());
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        keyboard::simulateKeyPress (c.key, true);
        keyboard::simulateKeyPress (c.key, false);
        EXPECT_EQ (strokesSeenByOther(), c.expected);
    }
}

TEST_F (KeyboardOnX, ReleaseHeldKeysSendsTheMissingUp)
{
    ASSERT_TRUE (otherGrabs());
    keyboard::simulateKeyPress (JuceKeyPress ('X'), true);
    keyboard::releaseHeldKeys();
    keyboard::releaseHeldKeys();
    EXPECT_EQ (strokesSeenByOther(), (std::vector<Stroke>{{XK_x, true}, {XK_x, false}}));
}

TEST_F (KeyboardOnX, MediaKeysAreTheAudioKeys)
{
    if (XKeysymToKeycode (other, XF86XK_AudioMute) == 0)
        GTEST_SKIP() << "this keymap has no audio keys";

    ASSERT_TRUE (otherGrabs());
    keyboard::simulateMediaKey (0, true);
    keyboard::simulateMediaKey (0, false);
    keyboard::simulateMediaKey (3, true);
    keyboard::simulateMediaKey (3, false);
    EXPECT_EQ (strokesSeenByOther(), (std::vector<Stroke>{{XF86XK_AudioMute, true},
                                                          {XF86XK_AudioMute, false},
                                                          {XF86XK_AudioPlay, true},
                                                          {XF86XK_AudioPlay, false}}));
}

class WindowsOnX : public KeyboardOnX
{
protected:
    void SetUp() override
    {
        KeyboardOnX::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        one = createWindow ("one", processId);
        two = createWindow ("two", 0);
        three = createWindow ("three", processId);

        // A title in UTF-8 only, as modern toolkits set it.
        const std::string utf8Title = "tr\xc3\xa9s";
        XChangeProperty (other, three, XInternAtom (other, "_NET_WM_NAME", False),
                         XInternAtom (other, "UTF8_STRING", False), 8, PropModeReplace,
                         reinterpret_cast<const unsigned char*> (utf8Title.data()), (int) utf8Title.size());
        XSync (other, False);
    }

    void TearDown() override
    {
        for (auto window : {one, two, three})
            if (window != 0)
                XDestroyWindow (other, window);
        KeyboardOnX::TearDown();
    }

    using Order = std::vector<keyboard::WindowId>;

    static constexpr int processId = 4242;
    Window one = 0, two = 0, three = 0;
};

TEST_F (WindowsOnX, ListsTitlesAndProcessWindowsTopmostFirst)
{
    EXPECT_EQ (keyboard::getVisibleWindows(), (Order{three, two, one}));
    EXPECT_EQ (keyboard::getWindowTitle (one), "one");
    EXPECT_EQ (keyboard::getWindowTitle (three), juce::String::fromUTF8 ("tr\xc3\xa9s"));
    EXPECT_EQ (keyboard::getProcessWindows (keyboard::ProcessId{processId}), (Order{three, one}));
    EXPECT_EQ (keyboard::getFirstProcessWindow (keyboard::ProcessId{processId}), three);
    EXPECT_EQ (keyboard::getFirstProcessWindow (keyboard::ProcessId{4243}), 0u);
    EXPECT_EQ (keyboard::getZOrderIndex (two), 1);
    EXPECT_EQ (keyboard::getZOrderIndex (12345), 3);
}

TEST_F (WindowsOnX, MovesAWindowInTheStackingOrder)
{
    const struct
    {
        const char* name;
        Window window;
        int index;
        std::function<Order (Window, Window, Window)> expected;
    } cases[] = {
        {"to the top", one, 0,
         [] (Window a, Window b, Window c) {
             return Order{a, c, b};
         }},
        {"behind the one at an index", one, 2,
         [] (Window a, Window b, Window c) {
             return Order{c, b, a};
         }},
        {"past the end", three, 3,
         [] (Window a, Window b, Window c) {
             return Order{c, b, a};
         }},
        {"before the start", one, -1,
         [] (Window a, Window b, Window c) {
             return Order{c, b, a};
         }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        keyboard::setZOrderIndex (c.window, c.index);
        EXPECT_EQ (keyboard::getVisibleWindows(), c.expected (one, two, three));
    }
}

TEST_F (WindowsOnX, TemporaryFocusPutsTheWindowAndTheFocusBack)
{
    // The user works in "two", on top.
    XRaiseWindow (other, two);
    XSetInputFocus (other, two, RevertToParent, CurrentTime);
    XSync (other, False);
    ASSERT_EQ (keyboard::getVisibleWindows(), (Order{two, three, one}));

    keyboard::simulateKeyPressWithTemporaryFocus (JuceKeyPress ('K'), keyboard::ProcessId{processId}, 50);
    EXPECT_EQ (keyboard::getVisibleWindows(), (Order{three, two, one}));

    // The focus comes back once the key is done.
    messageLoop::runUntil ([this] { return keyboard::getVisibleWindows() == Order{two, three, one}; });
    EXPECT_EQ (keyboard::getVisibleWindows(), (Order{two, three, one}));
    Window focus = 0;
    int revert = 0;
    XGetInputFocus (other, &focus, &revert);
    EXPECT_EQ (focus, two);
}

TEST_F (WindowsOnX, WindowsThatVanishBeforeTheRestoreDoNoHarm)
{
    XSetInputFocus (other, two, RevertToParent, CurrentTime);
    XSync (other, False);
    keyboard::simulateKeyPressWithTemporaryFocus (JuceKeyPress ('K'), one, 50);

    XDestroyWindow (other, one);
    XDestroyWindow (other, two);
    XSync (other, False);
    one = two = 0;

    pump (300);
    EXPECT_EQ (keyboard::getVisibleWindows(), (Order{three}));
    EXPECT_EQ (keyboard::getWindowTitle (12345), "");
}
} // namespace
