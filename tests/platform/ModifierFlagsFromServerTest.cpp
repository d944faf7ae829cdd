#include "platform/input/ModifierFlagsFromServer.h"
#include "platform/input/QueuedEventWake.h"
#include "platform/input/X11InputBackend.h"
#include "tests/support/MessageLoopWaits.h"
#include "tests/support/PrivateXServer.h"
#include "tests/support/ServerWindows.h"

#include <gtest/gtest.h>

// Xlib's headers define KeyPress as a macro.
using JuceKeyPress = juce::KeyPress;

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <functional>
#include <optional>

namespace
{
// A top-level window that keeps the keys it is typed.
class KeyRecorder final : public juce::Component
{
public:
    KeyRecorder()
    {
        setWantsKeyboardFocus (true);
        setBounds (100, 100, 300, 200);
        addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        setVisible (true);
    }

    ~KeyRecorder() override { removeFromDesktop(); }

    bool keyPressed (const JuceKeyPress& key) override
    {
        keys.push_back (key);
        return true;
    }

    bool keyStateChanged (bool isKeyDown) override
    {
        if (!isKeyDown)
            ++releases;
        return true;
    }

    void mouseDrag (const juce::MouseEvent& event) override
    {
        if (event.mods.isShiftDown())
            ++dragsWithShift;
    }

    void mouseUp (const juce::MouseEvent&) override { ++ups; }

    std::vector<JuceKeyPress> keys;
    int releases = 0;
    int dragsWithShift = 0;
    int ups = 0;
};

// The user's keyboard and the other programs of the desktop, on a connection of their own that the server
// has answered before each step returns.
class Desktop
{
public:
    Desktop()
        : display (XOpenDisplay (nullptr))
        , elsewhere (XCreateSimpleWindow (display, DefaultRootWindow (display), 500, 300, 50, 50, 0, 0, 0))
    {
        XMapWindow (display, elsewhere);
        XSync (display, False);
    }

    ~Desktop()
    {
        if (initialMap != nullptr)
        {
            XSetModifierMapping (display, initialMap);
            XFreeModifiermap (initialMap);
        }
        XDestroyWindow (display, elsewhere);
        XCloseDisplay (display);
    }

    void key (KeySym keysym, bool down) const
    {
        XTestFakeKeyEvent (display, XKeysymToKeycode (display, keysym), down ? True : False, CurrentTime);
        XSync (display, False);
    }

    // Moves the pointer to the middle of the component and presses or releases the left button there.
    void button (const juce::Component& component, bool down) const
    {
        const auto centre = component.getScreenBounds().getCentre();
        XTestFakeMotionEvent (display, -1, centre.x, centre.y, CurrentTime);
        XTestFakeButtonEvent (display, Button1, down ? True : False, CurrentTime);
        XSync (display, False);
    }

    void movePointerBy (int dx) const
    {
        XTestFakeRelativeMotionEvent (display, dx, 0, CurrentTime);
        XSync (display, False);
    }

    // Puts the key of Alt_L on the modifier, as xmodmap does; the map as it was comes back at the end.
    void moveAlt (int modifierIndex)
    {
        if (initialMap == nullptr)
            initialMap = XGetModifierMapping (display);
        auto* map = XGetModifierMapping (display);
        const auto alt = XKeysymToKeycode (display, XK_Alt_L);
        for (auto index = Mod1MapIndex; index <= Mod5MapIndex; ++index)
            map = XDeleteModifiermapEntry (map, alt, index);
        map = XInsertModifiermapEntry (map, alt, modifierIndex);
        XSetModifierMapping (display, map);
        XFreeModifiermap (map);
        XSync (display, False);
    }

    void focus (Window window) const
    {
        XSetInputFocus (display, window, RevertToParent, CurrentTime);
        XSync (display, False);
    }

    void focus (const juce::Component& component) const
    {
        focus ((Window) (juce::pointer_sized_uint) component.getWindowHandle());
    }

    // As a window manager takes the keyboard for a chord of its own.
    void grabKeyboard() const
    {
        XGrabKeyboard (display, DefaultRootWindow (display), False, GrabModeAsync, GrabModeAsync,
                       CurrentTime);
        XSync (display, False);
    }

    void ungrabKeyboard() const
    {
        XUngrabKeyboard (display, CurrentTime);
        XSync (display, False);
    }

    Display* const display;
    // Another program's window.
    const Window elsewhere;
    XModifierKeymap* initialMap = nullptr;
};

// The framework keeps its display open until the program ends, so the server lives as long.
const PrivateXServer& bareServer()
{
    static const PrivateXServer server;
    return server;
}

class ModifierFlags : public testing::Test
{
protected:
    void SetUp() override
    {
        // The framework opens its display with the first window, here on this server.
        ASSERT_FALSE (bareServer().name.isEmpty());
        setenv ("DISPLAY", bareServer().name.toRawUTF8(), 1);
        protocols.emplace();
        recorder.emplace();
        // As in the program: the focus asked for below reads events into the queue.
        wake.emplace();
        desktop.emplace();
        ASSERT_TRUE (messageLoop::runUntil ([this] { return isMappedOnServer (*recorder); }));
        ASSERT_TRUE (focusIsBack());
    }

    void TearDown() override
    {
        desktop.reset();
        wake.reset();
        recorder.reset();
        protocols.reset();
    }

    // The window has the server's focus and the program has handled all that came with it.
    bool focusIsBack()
    {
        desktop->focus (*recorder);
        const auto focused = messageLoop::runUntil (
            [this]
            {
                recorder->grabKeyboardFocus();
                return recorder->hasKeyboardFocus (false);
            });
        // A round trip takes in what came before it, which the loop's next turns hand to the window.
        juce::Desktop::getMousePosition();
        return focused && messageLoop::deliverPosted (3);
    }

    static bool altIsHeld() { return juce::ModifierKeys::getCurrentModifiers().isAltDown(); }

    // The key F10 as the window reads it, with the modifier key held.
    juce::String typeF10 (KeySym held = NoSymbol)
    {
        recorder->keys.clear();
        if (held != NoSymbol)
            desktop->key (held, true);
        desktop->key (XK_F10, true);
        desktop->key (XK_F10, false);
        if (held != NoSymbol)
            desktop->key (held, false);
        messageLoop::runUntil ([this] { return !recorder->keys.empty(); });
        return recorder->keys.empty() ? "nothing" : recorder->keys.front().getTextDescription();
    }

    static juce::String f10 (int modifiers = 0)
    {
        return JuceKeyPress (JuceKeyPress::F10Key, modifiers, 0).getTextDescription();
    }

    std::optional<input::WindowProtocolAtoms> protocols;
    std::optional<KeyRecorder> recorder;
    std::optional<input::QueuedEventWake> wake;
    std::optional<Desktop> desktop;
};
} // namespace

// Alt goes down in a window of the program, and its release goes elsewhere: the program's flags are those
// of the keyboard again once its window has the focus back, and F10 is F10.
TEST_F (ModifierFlags, AReleaseThatWentElsewhereIsNotReadIntoLaterKeys)
{
    const struct
    {
        const char* name;
        std::function<void (const Desktop&)> takeTheKeyboard, giveItBack;
    } cases[] = {
        {"a window manager's chord", [] (const Desktop& d) { d.grabKeyboard(); },
         [] (const Desktop& d) { d.ungrabKeyboard(); }},
        {"another window", [] (const Desktop& d) { d.focus (d.elsewhere); }, [] (const Desktop&) {}},
    };

    const input::ModifierFlagsFromServer follower;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        desktop->key (XK_Alt_L, true);
        ASSERT_TRUE (messageLoop::runUntil (altIsHeld));

        c.takeTheKeyboard (*desktop);
        desktop->key (XK_Alt_L, false);
        c.giveItBack (*desktop);
        ASSERT_TRUE (focusIsBack());

        EXPECT_TRUE (messageLoop::runUntil ([] { return !altIsHeld(); }, 10000)) << "Alt is still held";
        EXPECT_EQ (typeF10(), f10());
    }
}

// However the flags went wrong, a key carries the keyboard's state with it.
TEST_F (ModifierFlags, AKeyIsReadWithTheModifiersHeldWhenItWasTyped)
{
    const input::ModifierFlagsFromServer follower;
    constexpr auto ctrl = juce::ModifierKeys::ctrlModifier;
    const struct
    {
        const char* name;
        // What the flags wrongly say when the key comes.
        int leftOver;
        KeySym held;
        int heldFlag;
    } cases[] = {
        {"Alt left over", juce::ModifierKeys::altModifier, NoSymbol, 0},
        {"Ctrl held, Shift left over", juce::ModifierKeys::shiftModifier, XK_Control_L, ctrl},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (c.held != NoSymbol)
            desktop->key (c.held, true);
        ASSERT_TRUE (messageLoop::runUntil (
            [&] { return juce::ModifierKeys::getCurrentModifiers().getRawFlags() == c.heldFlag; }));
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys (c.leftOver);

        EXPECT_EQ (typeF10(), f10 (c.heldFlag));
        if (c.held != NoSymbol)
            desktop->key (c.held, false);
    }
}

// The program's window makes one; one more, made and ended while it lives, leaves it working.
TEST_F (ModifierFlags, ASecondOneWhileOneLivesChangesNothing)
{
    const input::ModifierFlagsFromServer first;
    std::optional<input::ModifierFlagsFromServer> second;
    second.emplace();
    second.reset();

    messageLoop::deliverPosted (2);
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::altModifier);
    EXPECT_EQ (typeF10(), f10());
}

// Alt is read on whichever modifier holds it, also when the map changes while the program runs (xmodmap,
// setxkbmap, a second keyboard): Alt+F10 stays Alt+F10.
TEST_F (ModifierFlags, AltIsReadOnTheModifierThatHoldsItAlsoAfterTheMapChanged)
{
    const struct
    {
        const char* name;
        bool readBefore;
        int modifier;
    } cases[] = {
        {"Alt on the fourth modifier from the start", false, Mod4MapIndex},
        {"Alt moved to the third modifier while the program runs", true, Mod3MapIndex},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::optional<input::ModifierFlagsFromServer> follower;
        follower.emplace();
        if (c.readBefore)
        {
            ASSERT_EQ (typeF10 (XK_Alt_L), f10 (juce::ModifierKeys::altModifier));
        }
        desktop->moveAlt (c.modifier);

        EXPECT_EQ (typeF10 (XK_Alt_L), f10 (juce::ModifierKeys::altModifier));
        follower.reset();
        desktop->moveAlt (Mod1MapIndex);
    }
}

// Shift pressed during a drag leaves the drag going: a key says nothing of the mouse buttons.
TEST_F (ModifierFlags, AModifierPressedDuringADragLeavesTheDragGoing)
{
    const input::ModifierFlagsFromServer follower;
    desktop->button (*recorder, true);
    desktop->movePointerBy (5);
    desktop->key (XK_Shift_L, true);
    desktop->movePointerBy (5);

    ASSERT_TRUE (
        messageLoop::runUntil ([this] { return recorder->dragsWithShift > 0 || recorder->ups > 0; }));
    EXPECT_EQ (recorder->ups, 0) << "the drag ended with the button still down";
    desktop->key (XK_Shift_L, false);
    desktop->button (*recorder, false);
    EXPECT_TRUE (messageLoop::runUntil ([this] { return recorder->ups > 0; }));
}

// A key's release carries the keyboard's state too: a flag left over is gone once the release has come.
TEST_F (ModifierFlags, AKeysReleaseSetsTheFlagsOfTheKeysHeld)
{
    const input::ModifierFlagsFromServer follower;
    recorder->keys.clear();
    desktop->key (XK_F10, true);
    ASSERT_TRUE (messageLoop::runUntil ([this] { return !recorder->keys.empty(); }));
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::altModifier);

    desktop->key (XK_F10, false);
    ASSERT_TRUE (messageLoop::runUntil ([this] { return recorder->releases > 0; }));
    EXPECT_FALSE (altIsHeld());
}
