#include "platform/input/Keyboard.h"
#include "platform/input/X11InputBackend.h"
#include "tests/support/MessageLoopWaits.h"
#include "tests/support/PrivateXServer.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <chrono>
#include <csignal>
#include <set>
#include <thread>

// Xlib's headers define KeyPress as a macro.
using JuceKeyPress = juce::KeyPress;

#include <X11/XF86keysym.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "tests/support/FullKeymap.h"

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

// The desktop, with a step of the test's own run when the program first asks whether a window has the
// focus: there the test decides when the window manager answers, whatever the machine's load.
class DesktopWithFocusStep final : public input::InputBackend
{
public:
    DesktopWithFocusStep (std::unique_ptr<input::InputBackend> desktopToUse, std::function<void()> step)
        : desktop (std::move (desktopToUse))
        , beforeFirstFocusQuery (std::move (step))
    {
    }

    void setKeyEventSink (std::function<void (const input::KeyEvent&)> sink) override
    {
        desktop->setKeyEventSink (std::move (sink));
    }
    bool grabKeyboard() override { return desktop->grabKeyboard(); }
    void ungrabKeyboard() override { desktop->ungrabKeyboard(); }
    input::KeyId keyForKeyCode (int keyCode) override { return desktop->keyForKeyCode (keyCode); }
    bool canSendKeyCode (int keyCode) override { return desktop->canSendKeyCode (keyCode); }
    std::vector<input::KeyId> getSentKeysDown() override { return desktop->getSentKeysDown(); }
    juce::String getDisplayName() override { return desktop->getDisplayName(); }
    input::KeyId keyForModifier (int flag) override { return desktop->keyForModifier (flag); }
    input::KeyId keyForMediaKey (int number) override { return desktop->keyForMediaKey (number); }
    void sendKey (input::KeyId key, bool down) override { desktop->sendKey (key, down); }
    std::vector<input::KeyId> getKeysDown() override { return desktop->getKeysDown(); }
    juce::String getKeyName (input::KeyId key) override { return desktop->getKeyName (key); }
    std::vector<input::WindowId> getVisibleWindows() override { return desktop->getVisibleWindows(); }
    juce::String getWindowTitle (input::WindowId w) override { return desktop->getWindowTitle (w); }
    void setWindowTitle (input::WindowId w, const juce::String& title) override
    {
        desktop->setWindowTitle (w, title);
    }
    int getWindowProcessId (input::WindowId w) override { return desktop->getWindowProcessId (w); }
    input::WindowId getForegroundWindow() override { return desktop->getForegroundWindow(); }
    bool hasKeyboardFocus (input::WindowId w) override
    {
        if (const auto step = std::exchange (beforeFirstFocusQuery, nullptr))
            step();
        return desktop->hasKeyboardFocus (w);
    }
    void setForegroundWindow (input::WindowId w) override { desktop->setForegroundWindow (w); }
    void raiseToTop (input::WindowId w) override { desktop->raiseToTop (w); }
    void placeBelow (input::WindowId w, input::WindowId sibling) override
    {
        desktop->placeBelow (w, sibling);
    }

private:
    std::unique_ptr<input::InputBackend> desktop;
    std::function<void()> beforeFirstFocusQuery;
};

// On an X server of the suite's own with a window manager, as on a desktop.
class KeyboardOnX : public testing::Test
{
protected:
    static void SetUpTestSuite() { server = new PrivateXServer (PrivateXServer::WindowManager::openbox); }
    static void TearDownTestSuite() { delete server; }

    virtual const PrivateXServer& desktop() const { return *server; }

    void SetUp() override
    {
        if (desktop().name.isEmpty())
            GTEST_SKIP() << "Xvfb with openbox could not be started";

        other = XOpenDisplay (desktop().name.toRawUTF8());
        ASSERT_NE (other, nullptr);
        keyboard::setLogSink ([this] (const juce::String& line) { logLines.add (line); });
        keyboard::setBackend (makeDesktop());
    }

    std::unique_ptr<input::InputBackend> makeDesktop()
    {
        return std::make_unique<input::X11InputBackend> (desktop().name, [this] (const juce::String& line)
                                                         { logLines.add (line); });
    }

    // The window manager answers the program's request for the focus before the program first looks.
    void answerOnceTheProgramLooks (Window window, std::function<void()> beforeAnswer = {})
    {
        keyboard::setBackend (std::make_unique<DesktopWithFocusStep> (
            makeDesktop(),
            [this, window, beforeAnswer]
            {
                if (beforeAnswer != nullptr)
                    beforeAnswer();
                // Not the message loop: the program is inside its own call.
                const auto end =
                    juce::Time::getMillisecondCounter() + (juce::uint32) messageLoop::generousBoundMs;
                while (focusedWindow() != window && juce::Time::getMillisecondCounter() < end)
                    std::this_thread::sleep_for (std::chrono::milliseconds (5));
                EXPECT_EQ (focusedWindow(), window) << "the window manager did not answer";
            }));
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
            if (event.type == MappingNotify)
                XRefreshKeyboardMapping (&event.xmapping);
            else if (event.type == KeyPress || event.type == KeyRelease)
                strokes.push_back ({XLookupKeysym (&event.xkey, 0), event.type == KeyPress});
        }
        return strokes;
    }

    // Whether any key code of the server's map, as it is now, has the symbol.
    bool mapHas (KeySym keysym)
    {
        int first = 0, last = 0, perCode = 0;
        XDisplayKeycodes (other, &first, &last);
        auto* symbols = XGetKeyboardMapping (other, (KeyCode) first, last - first + 1, &perCode);
        const auto found = symbols != nullptr && std::find (symbols, symbols + (last - first + 1) * perCode,
                                                            keysym) != symbols + (last - first + 1) * perCode;
        if (symbols != nullptr)
            XFree (symbols);
        return found;
    }

    // The code the server's map gives the symbol to now, at its first level; 0 for none.
    KeyCode codeOnServer (KeySym keysym)
    {
        int first = 0, last = 0, perCode = 0;
        XDisplayKeycodes (other, &first, &last);
        auto* symbols = XGetKeyboardMapping (other, (KeyCode) first, last - first + 1, &perCode);
        KeyCode found = 0;
        for (auto code = first; symbols != nullptr && code <= last && found == 0; ++code)
            if (symbols[(code - first) * perCode] == keysym)
                found = (KeyCode) code;
        if (symbols != nullptr)
            XFree (symbols);
        return found;
    }

    // The code's symbol at its first level in the server's map now.
    KeySym symbolOnServer (KeyCode code)
    {
        int perCode = 0;
        auto* symbols = XGetKeyboardMapping (other, code, 1, &perCode);
        const auto symbol = symbols != nullptr && perCode > 0 ? symbols[0] : NoSymbol;
        if (symbols != nullptr)
            XFree (symbols);
        return symbol;
    }

    // The key codes the server holds down, whoever holds them.
    std::set<int> codesDown()
    {
        XSync (other, False);
        char keys[32] = {};
        XQueryKeymap (other, keys);
        std::set<int> codes;
        for (int code = 0; code < 256; ++code)
            if ((keys[code / 8] & (1 << (code % 8))) != 0)
                codes.insert (code);
        return codes;
    }

    bool codesDownSettleAt (const std::set<int>& expected)
    {
        return messageLoop::runUntil ([&] { return codesDown() == expected; });
    }

    // Loads the keyboard map setxkbmap makes of its arguments; false without setxkbmap.
    bool loadKeymap (const juce::StringArray& arguments)
    {
        juce::ChildProcess setxkbmap;
        juce::StringArray command{"setxkbmap", "-display", desktop().name};
        command.addArray (arguments);
        if (!setxkbmap.start (command, 0))
            return false;
        EXPECT_TRUE (setxkbmap.waitForProcessToFinish (messageLoop::generousBoundMs));
        EXPECT_EQ (setxkbmap.getExitCode(), 0u);
        return true;
    }

    // Loads a keyboard map as the user's layout switch does, with setxkbmap's arguments. Without
    // setxkbmap, the two keys trade their symbols, which is what the switch does to the keys a test types.
    void switchLayout (const juce::StringArray& arguments, KeySym moved, KeySym movedTo)
    {
        if (loadKeymap (arguments))
            return;

        const KeyCode codes[] = {codeOnServer (moved), codeOnServer (movedTo)};
        int perCode = 0;
        auto* first = XGetKeyboardMapping (other, codes[0], 1, &perCode);
        auto* second = XGetKeyboardMapping (other, codes[1], 1, &perCode);
        XChangeKeyboardMapping (other, codes[0], perCode, second, 1);
        XChangeKeyboardMapping (other, codes[1], perCode, first, 1);
        XFree (first);
        XFree (second);
        XSync (other, False);
    }

    // Events of the other connection's windows: what each window received.
    std::vector<Stroke> strokesReceivedBy (Window window)
    {
        pump (50);
        XSync (other, False);
        std::vector<Stroke> strokes;
        XEvent event;
        while (XCheckWindowEvent (other, window, KeyPressMask | KeyReleaseMask, &event))
            strokes.push_back ({XLookupKeysym (&event.xkey, 0), event.type == KeyPress});
        return strokes;
    }

    // A window named by the root window's property; 0 when there is none.
    Window rootWindowProperty (const char* name)
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        Window window = 0;
        if (XGetWindowProperty (other, DefaultRootWindow (other), XInternAtom (other, name, False), 0, 1,
                                False, XA_WINDOW, &type, &format, &count, &remaining, &data) == Success &&
            data != nullptr)
        {
            if (count == 1)
                window = *reinterpret_cast<Window*> (data);
            XFree (data);
        }
        return window;
    }

    bool hasWindowManager() { return rootWindowProperty ("_NET_SUPPORTING_WM_CHECK") != 0; }

    Window focusedWindow()
    {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus (other, &focus, &revert);
        return focus;
    }

    // The user brings the window to the front and works in it.
    void activate (Window window)
    {
        if (hasWindowManager())
        {
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = window;
            event.xclient.message_type = XInternAtom (other, "_NET_ACTIVE_WINDOW", False);
            event.xclient.format = 32;
            event.xclient.data.l[0] = 2;
            XSendEvent (other, DefaultRootWindow (other), False,
                        SubstructureRedirectMask | SubstructureNotifyMask, &event);
        }
        else
        {
            XRaiseWindow (other, window);
            XSetInputFocus (other, window, RevertToParent, CurrentTime);
        }
        XSync (other, False);
        ASSERT_TRUE (messageLoop::runUntil ([&] { return focusedWindow() == window; }));
        // The manager records the active window after the focus has moved.
        if (hasWindowManager())
        {
            ASSERT_TRUE (
                messageLoop::runUntil ([&] { return rootWindowProperty ("_NET_ACTIVE_WINDOW") == window; }));
        }
    }

    Window createWindow (const char* title, int processId)
    {
        const auto window = XCreateSimpleWindow (other, DefaultRootWindow (other), 10, 10, 100, 100, 0, 0, 0);
        XSelectInput (other, window, KeyPressMask | KeyReleaseMask);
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

TEST_F (KeyboardOnX, AKeyTheMapLacksIsTypedThroughASpareKeyGivenBackAfterwards)
{
    if (mapHas (XK_F20))
        GTEST_SKIP() << "this keymap has F20";

    const JuceKeyPress ctrlF20 (JuceKeyPress::F20Key, ctrl, 0);
    EXPECT_TRUE (keyboard::canType (ctrlF20));
    ASSERT_TRUE (otherGrabs());
    keyboard::simulateKeyPress (ctrlF20, true);
    keyboard::simulateKeyPress (ctrlF20, false);
    EXPECT_EQ (
        strokesSeenByOther(),
        (std::vector<Stroke>{{XK_Control_L, true}, {XK_F20, true}, {XK_F20, false}, {XK_Control_L, false}}));

    keyboard::setBackend (nullptr);
    EXPECT_FALSE (mapHas (XK_F20)) << "the spare key was not given back";
}

// Another program may give the lent code a key of its own, and a keymap reload empties it: each use finds
// the code the key has now, and the other program's key stays its own.
TEST_F (KeyboardOnX, AKeyTypedThroughASpareKeyIsStillThatKeyAfterTheMapChanges)
{
    if (mapHas (XK_F20))
        GTEST_SKIP() << "this keymap has F20";

    const struct
    {
        const char* name;
        std::function<void (KeyCode lent)> change;
        // What the lent code holds once the change is done.
        KeySym leftOnTheCode;
    } cases[] = {
        {"another program maps the code to a",
         [this] (KeyCode lent)
         {
             KeySym a = XK_a;
             XChangeKeyboardMapping (other, lent, 1, &a, 1);
             XSync (other, False);
         },
         XK_a},
        {"the keymap is reloaded",
         [this] (KeyCode lent)
         {
             // Without setxkbmap, the code is emptied as a reload leaves it.
             if (loadKeymap ({"us"}))
                 return;
             KeySym none = NoSymbol;
             XChangeKeyboardMapping (other, lent, 1, &none, 1);
             XSync (other, False);
         },
         XK_F20},
    };

    const JuceKeyPress ctrlF20 (JuceKeyPress::F20Key, ctrl, 0);
    const std::vector<Stroke> typed{
        {XK_Control_L, true}, {XK_F20, true}, {XK_F20, false}, {XK_Control_L, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (otherGrabs());
        keyboard::simulateKeyPress (ctrlF20, true);
        keyboard::simulateKeyPress (ctrlF20, false);
        ASSERT_EQ (strokesSeenByOther(), typed);
        const auto lent = codeOnServer (XK_F20);
        ASSERT_NE (lent, 0);
        otherUngrabs();

        c.change (lent);
        // The change may not have been announced to the program yet.
        ASSERT_TRUE (otherGrabs());
        keyboard::simulateKeyPress (ctrlF20, true);
        keyboard::simulateKeyPress (ctrlF20, false);
        EXPECT_EQ (strokesSeenByOther(), typed);
        otherUngrabs();
        if (c.leftOnTheCode != XK_F20)
        {
            EXPECT_EQ (symbolOnServer (lent), c.leftOnTheCode) << "the other program's key was taken";
        }

        keyboard::setBackend (makeDesktop());
        EXPECT_FALSE (mapHas (XK_F20)) << "the spare key was not given back";
        KeySym none = NoSymbol;
        XChangeKeyboardMapping (other, lent, 1, &none, 1);
        XSync (other, False);
    }
}

// The codes are given back as the program ends: one another program has given a key of its own since is
// that program's, and keeps its key.
TEST_F (KeyboardOnX, GivingSpareKeysBackLeavesACodeAnotherProgramHasTakenSince)
{
    if (mapHas (XK_F20))
        GTEST_SKIP() << "this keymap has F20";

    const JuceKeyPress f20 (JuceKeyPress::F20Key);
    keyboard::simulateKeyPress (f20, true);
    keyboard::simulateKeyPress (f20, false);
    const auto lent = codeOnServer (XK_F20);
    ASSERT_NE (lent, 0);
    ASSERT_TRUE (codesDownSettleAt ({}));

    KeySym a = XK_a;
    XChangeKeyboardMapping (other, lent, 1, &a, 1);
    XSync (other, False);
    keyboard::returnSpareKeys();

    EXPECT_EQ (symbolOnServer (lent), XK_a) << "the other program's key was taken away";
    KeySym none = NoSymbol;
    XChangeKeyboardMapping (other, lent, 1, &none, 1);
    XSync (other, False);
}

// A gesture still holds a key typed through a spare code when the codes are given back: the code keeps its
// key until the key comes up, so that the focused application hears that key come up, and then goes back.
TEST_F (KeyboardOnX, GivingSpareKeysBackLeavesTheCodeOfAKeyStillDown)
{
    if (mapHas (XK_F20))
        GTEST_SKIP() << "this keymap has F20";

    ASSERT_TRUE (otherGrabs());
    const JuceKeyPress f20 (JuceKeyPress::F20Key);
    keyboard::simulateKeyPress (f20, true);
    const auto lent = codeOnServer (XK_F20);
    ASSERT_NE (lent, 0);
    ASSERT_TRUE (codesDownSettleAt ({lent}));

    keyboard::returnSpareKeys();
    EXPECT_EQ (symbolOnServer (lent), XK_F20) << "the code of a key still down was emptied";
    keyboard::simulateKeyPress (f20, false);
    EXPECT_EQ (strokesSeenByOther(), (std::vector<Stroke>{{XK_F20, true}, {XK_F20, false}}));

    keyboard::returnSpareKeys();
    EXPECT_FALSE (mapHas (XK_F20)) << "the spare key was not given back once up";
}

// A gesture holds its keys while the user switches the keyboard layout: its release lets go of the keys
// its press sent, which the new layout gives other symbols, and the next gesture starts from nothing held.
TEST_F (KeyboardOnX, AReleaseAfterALayoutSwitchLetsGoOfTheKeysItsPressSent)
{
    const struct
    {
        const char* name;
        JuceKeyPress key;
        juce::StringArray layout;
        KeySym mainKey;
        // The key the layout puts the main key's symbol on.
        KeySym movedTo;
        std::vector<KeySym> modifiers;
    } cases[] = {
        {"Ctrl+Z, then German", JuceKeyPress ('Z', ctrl, 0), {"de"}, XK_z, XK_y, {XK_Control_L}},
        {"Ctrl+Shift+S, then Dvorak",
         JuceKeyPress ('S', ctrl | shift, 0),
         {"us", "-variant", "dvorak"},
         XK_s,
         XK_semicolon,
         {XK_Control_L, XK_Shift_L}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto x11 = makeDesktop();
        auto* desktop = x11.get();
        keyboard::setBackend (std::move (x11));
        const auto held = [&]
        {
            std::set<int> codes{codeOnServer (c.mainKey)};
            for (const auto modifier : c.modifiers)
                codes.insert (codeOnServer (modifier));
            return codes;
        };

        keyboard::simulateKeyPress (c.key, true);
        const auto pressed = held();
        ASSERT_TRUE (codesDownSettleAt (pressed));
        switchLayout (c.layout, c.mainKey, c.movedTo);
        ASSERT_NE (held(), pressed) << "the layout moved no key";
        // The gesture ends once the program has heard of the new layout, as it soon does.
        ASSERT_TRUE (messageLoop::runUntil (
            [&] { return desktop->keyForKeyCode (c.key.getKeyCode()) == codeOnServer (c.mainKey); }));
        keyboard::simulateKeyPress (c.key, false);
        EXPECT_TRUE (codesDownSettleAt ({})) << "still down: " << ::testing::PrintToString (codesDown());

        // The next gesture.
        keyboard::simulateKeyPress (c.key, true);
        EXPECT_TRUE (codesDownSettleAt (held()));
        keyboard::simulateKeyPress (c.key, false);
        EXPECT_TRUE (codesDownSettleAt ({})) << "still down: " << ::testing::PrintToString (codesDown());

        switchLayout ({"us"}, c.movedTo, c.mainKey);
    }
}

TEST_F (KeyboardOnX, AKeyTheMapLacksWithNoSpareKeyLeftIsRefusedAndLogged)
{
    if (mapHas (XK_F20))
        GTEST_SKIP() << "this keymap has F20";

    const FullKeymap full (other);
    const JuceKeyPress ctrlF20 (JuceKeyPress::F20Key, ctrl, 0);
    EXPECT_FALSE (keyboard::canType (ctrlF20));
    ASSERT_TRUE (otherGrabs());
    keyboard::simulateKeyPress (ctrlF20, true);
    keyboard::simulateKeyPress (ctrlF20, false);
    EXPECT_EQ (strokesSeenByOther(), std::vector<Stroke>{});
    EXPECT_TRUE (logLines.joinIntoString ("\n").contains ("ctrl + F20")) << logLines.joinIntoString ("\n");
}

TEST_F (KeyboardOnX, TheKeysSentDownAreThoseOfTheTestKeyboard)
{
    input::X11InputBackend backend (server->name, [] (const juce::String&) {});
    const auto f9 = XKeysymToKeycode (other, XK_F9);
    const auto sentDown = [&] { return backend.getSentKeysDown(); };
    EXPECT_EQ (sentDown(), std::vector<input::KeyId>{});
    press (XK_F9, true);
    EXPECT_EQ (sentDown(), std::vector<input::KeyId>{f9});
    press (XK_F9, false);
    EXPECT_EQ (sentDown(), std::vector<input::KeyId>{});
}

TEST_F (KeyboardOnX, AKeyAnotherClientHoldsIsNeitherPressedNorReleased)
{
    // As an on-screen keyboard or a remote desktop holds Shift.
    press (XK_Shift_L, true);
    ASSERT_TRUE (otherGrabs());
    keyboard::simulateKeyPress (JuceKeyPress ('A', shift, 0), true);
    keyboard::simulateKeyPress (JuceKeyPress ('A', shift, 0), false);
    keyboard::releaseHeldKeys();

    EXPECT_EQ (strokesSeenByOther(), (std::vector<Stroke>{{XK_a, true}, {XK_a, false}}));
    char keys[32] = {};
    XQueryKeymap (other, keys);
    const auto shiftKey = XKeysymToKeycode (other, XK_Shift_L);
    EXPECT_NE (keys[shiftKey / 8] & (1 << (shiftKey % 8)), 0) << "Shift was let go of";
    press (XK_Shift_L, false);
}

TEST_F (KeyboardOnX, ReleaseHeldKeysSendsTheMissingUp)
{
    ASSERT_TRUE (otherGrabs());
    keyboard::simulateKeyPress (JuceKeyPress ('X'), true);
    keyboard::releaseHeldKeys();
    keyboard::releaseHeldKeys();
    EXPECT_EQ (strokesSeenByOther(), (std::vector<Stroke>{{XK_x, true}, {XK_x, false}}));
}

TEST_F (KeyboardOnX, TheReleaseOfALearntKeyReachesNoWindow)
{
    const auto target = createWindow ("target", 0);
    activate (target);

    std::unique_ptr<keyboard::KeyboardListenerHandle> listener;
    std::vector<juce::String> learnt;
    listener = keyboard::addKeyboardListener (
        [&] (const JuceKeyPress& key)
        {
            learnt.push_back (describe (key));
            // Learning ends with the first key, as the key-command selector's does.
            juce::MessageManager::callAsync ([&listener] { listener.reset(); });
            return true;
        });

    press (XK_Control_L, true);
    press (XK_b, true);
    ASSERT_TRUE (messageLoop::runUntil ([&] { return listener == nullptr; }));
    press (XK_b, false);
    press (XK_Control_L, false);

    EXPECT_EQ (learnt, std::vector<juce::String>{describe (JuceKeyPress ('B', ctrl, 0))});
    EXPECT_EQ (strokesReceivedBy (target), std::vector<Stroke>{});
    EXPECT_TRUE (messageLoop::runUntil ([this] { return otherGrabs(); })) << "the keyboard is held for ever";
    XDestroyWindow (other, target);
}

TEST_F (KeyboardOnX, TypesWithTemporaryFocusOnlyOnceTheWindowHasIt)
{
    const auto target = createWindow ("target", 0);
    const auto working = createWindow ("working", 0);
    activate (working);

    const struct
    {
        const char* name;
        bool managerAnswersWhileTheProgramWaits;
        // The manager has seen the focus leave a window, not yet reach the next, and records none active.
        bool managerRecordsNoneActive;
        std::vector<Stroke> targetGets;
    } cases[] = {
        {"a window manager that answers late", true, false, {{XK_k, true}, {XK_k, false}}},
        {"one that answers only once the program has given up", false, false, {}},
        {"one whose record of the active window lags the focus", true, true, {{XK_k, true}, {XK_k, false}}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        logLines.clear();
        const auto manager = desktop().getWindowManagerPid();
        ASSERT_EQ (::kill (manager, SIGSTOP), 0);
        if (c.managerRecordsNoneActive)
        {
            const long none = None;
            XChangeProperty (other, DefaultRootWindow (other),
                             XInternAtom (other, "_NET_ACTIVE_WINDOW", False), XA_WINDOW, 32, PropModeReplace,
                             reinterpret_cast<const unsigned char*> (&none), 1);
            XSync (other, False);
        }
        const auto resume = [manager] { ::kill (manager, SIGCONT); };
        if (c.managerAnswersWhileTheProgramWaits)
            answerOnceTheProgramLooks (target, resume);

        keyboard::simulateKeyPressWithTemporaryFocus (JuceKeyPress ('K'), target, 50);
        resume();

        EXPECT_EQ (strokesReceivedBy (target), c.targetGets);
        EXPECT_EQ (strokesReceivedBy (working), std::vector<Stroke>{});
        EXPECT_EQ (logLines.size(), c.targetGets.empty() ? 1 : 0);
        EXPECT_TRUE (messageLoop::runUntil ([&] { return focusedWindow() == working; }));
    }

    XDestroyWindow (other, target);
    XDestroyWindow (other, working);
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

// The window functions on a bare server, where plain X requests place windows, and under a window
// manager, which may ignore them.
class WindowsOnX : public KeyboardOnX, public testing::WithParamInterface<PrivateXServer::WindowManager>
{
protected:
    static void SetUpTestSuite()
    {
        KeyboardOnX::SetUpTestSuite();
        bare = new PrivateXServer();
    }

    static void TearDownTestSuite()
    {
        delete bare;
        KeyboardOnX::TearDownTestSuite();
    }

    const PrivateXServer& desktop() const override
    {
        return GetParam() == PrivateXServer::WindowManager::none ? *bare : *server;
    }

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
        // A window manager takes windows on in its own time.
        ASSERT_TRUE (settlesAt (Order{three, two, one}));
    }

    void TearDown() override
    {
        for (auto window : {one, two, three})
            if (window != 0)
                XDestroyWindow (other, window);
        KeyboardOnX::TearDown();
    }

    using Order = std::vector<keyboard::WindowId>;

    static bool settlesAt (const Order& order)
    {
        return messageLoop::runUntil ([&order] { return keyboard::getVisibleWindows() == order; });
    }

    static constexpr int processId = 4242;
    static inline PrivateXServer* bare = nullptr;
    Window one = 0, two = 0, three = 0;
};

INSTANTIATE_TEST_SUITE_P (Desktops, WindowsOnX,
                          testing::Values (PrivateXServer::WindowManager::none,
                                           PrivateXServer::WindowManager::openbox),
                          [] (const auto& info) {
                              return info.param == PrivateXServer::WindowManager::none ? "Bare"
                                                                                       : "WithWindowManager";
                          });

TEST_P (WindowsOnX, ListsTitlesAndProcessWindowsTopmostFirst)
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

TEST_P (WindowsOnX, MovesAWindowInTheStackingOrder)
{
    // Each case starts where the one before it ended, from three, two, one.
    const struct
    {
        const char* name;
        Window window;
        int index;
        std::function<Order (Window, Window, Window)> expected;
    } cases[] = {
        {"behind the one at an index", three, 1,
         [] (Window a, Window b, Window c) {
             return Order{b, c, a};
         }},
        {"to the top", one, 0,
         [] (Window a, Window b, Window c) {
             return Order{a, b, c};
         }},
        {"behind the last one", one, 2,
         [] (Window a, Window b, Window c) {
             return Order{b, c, a};
         }},
        {"past the end", three, 3,
         [] (Window a, Window b, Window c) {
             return Order{b, c, a};
         }},
        {"before the start", one, -1,
         [] (Window a, Window b, Window c) {
             return Order{b, c, a};
         }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        keyboard::setZOrderIndex (c.window, c.index);
        settlesAt (c.expected (one, two, three));
        pump (50);
        EXPECT_EQ (keyboard::getVisibleWindows(), c.expected (one, two, three));
    }
}

TEST_P (WindowsOnX, TemporaryFocusTypesIntoTheWindowAndPutsItAndTheFocusBack)
{
    // The user works in "two", on top.
    activate (two);
    ASSERT_TRUE (settlesAt (Order{two, three, one}));

    answerOnceTheProgramLooks (three);
    keyboard::simulateKeyPressWithTemporaryFocus (JuceKeyPress ('K'), keyboard::ProcessId{processId}, 50);
    EXPECT_EQ (strokesReceivedBy (three), (std::vector<Stroke>{{XK_k, true}, {XK_k, false}}));
    EXPECT_EQ (strokesReceivedBy (two), std::vector<Stroke>{});

    // The focus comes back once the key is done.
    EXPECT_TRUE (settlesAt (Order{two, three, one}));
    EXPECT_TRUE (messageLoop::runUntil ([this] { return focusedWindow() == two; }));
    EXPECT_TRUE (logLines.isEmpty()) << logLines.joinIntoString ("\n");
}

TEST_P (WindowsOnX, WindowsThatVanishBeforeTheRestoreDoNoHarm)
{
    activate (two);
    keyboard::simulateKeyPressWithTemporaryFocus (JuceKeyPress ('K'), one, 50);

    XDestroyWindow (other, one);
    XDestroyWindow (other, two);
    XSync (other, False);
    one = two = 0;

    pump (300);
    EXPECT_TRUE (settlesAt (Order{three}));
    EXPECT_EQ (keyboard::getWindowTitle (12345), "");
}
} // namespace
