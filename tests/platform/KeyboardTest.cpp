#include "platform/input/Keyboard.h"
#include "tests/support/FakeDesktopKeyboard.h"
#include "tests/support/MessageLoopWaits.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
using input::KeyEvent;

// Keys are their key codes; modifiers and media keys get numbers of their own.
class FakeDesktop final : public FakeDesktopKeyboard
{
public:
    struct Sent
    {
        input::KeyId key;
        bool down;
        bool operator== (const Sent&) const = default;
    };

    void setKeyEventSink (std::function<void (const KeyEvent&)> newSink) override
    {
        sink = std::move (newSink);
    }
    bool grabKeyboard() override
    {
        ++grabs;
        return grabSucceeds;
    }
    void ungrabKeyboard() override { ++ungrabs; }
    input::KeyId keyForKeyCode (int keyCode) override
    {
        return keyCode == missingKey ? 0 : (input::KeyId) keyCode;
    }
    input::KeyId keyForModifier (int flag) override { return 1000u + (input::KeyId) flag; }
    input::KeyId keyForMediaKey (int number) override { return 2000u + (input::KeyId) number; }
    void sendKey (input::KeyId key, bool down) override
    {
        sent.push_back ({key, down});
        if (down)
            keysDown.insert (key);
        else
            keysDown.erase (key);
        // While the keyboard is held, the server hands what this client types back to its own grab.
        if (grabs > ungrabs)
            echoes.push_back ({0, 0, down, key});
    }
    std::vector<input::KeyId> getKeysDown() override
    {
        auto all = keysDown;
        all.insert (userKeysDown.begin(), userKeysDown.end());
        return {all.begin(), all.end()};
    }
    std::vector<input::KeyId> getSentKeysDown() override { return {keysDown.begin(), keysDown.end()}; }

    std::function<void (const KeyEvent&)> sink;
    bool grabSucceeds = true;
    int grabs = 0;
    int ungrabs = 0;
    std::vector<Sent> sent;
    std::vector<KeyEvent> echoes;
    // As the device keys are sent through sees them, whoever sent them.
    std::set<input::KeyId> keysDown;
    // Held on the user's own keyboard.
    std::set<input::KeyId> userKeysDown;
    // The key code this keyboard map has no key for.
    static inline const int missingKey = juce::KeyPress::F20Key;
};

constexpr int shift = juce::ModifierKeys::shiftModifier;
constexpr int ctrl = juce::ModifierKeys::ctrlModifier;

// Each key the number FakeDesktop sends it by.
input::KeyId keyOf (int keyCode, int modifierFlag)
{
    return modifierFlag != 0 ? 1000u + (input::KeyId) modifierFlag : (input::KeyId) keyCode;
}
KeyEvent down (int keyCode, int modifierFlag = 0)
{
    return {keyCode, modifierFlag, true, keyOf (keyCode, modifierFlag)};
}
KeyEvent up (int keyCode, int modifierFlag = 0)
{
    return {keyCode, modifierFlag, false, keyOf (keyCode, modifierFlag)};
}

class KeyboardListeners : public testing::Test
{
protected:
    KeyboardListeners()
    {
        auto fake = std::make_unique<FakeDesktop>();
        desktop = fake.get();
        keyboard::setBackend (std::move (fake));
        keyboard::setLogSink ([this] (const juce::String& line) { logLines.add (line); });
    }

    ~KeyboardListeners() override
    {
        keyboard::setBackend (nullptr);
        keyboard::setLogSink (nullptr);
    }

    void type (std::initializer_list<KeyEvent> events)
    {
        for (const auto& event : events)
            desktop->sink (event);
    }

    void deliverEchoes()
    {
        for (const auto& event : std::exchange (desktop->echoes, {}))
            desktop->sink (event);
    }

    std::unique_ptr<keyboard::KeyboardListenerHandle> recordInto (std::vector<juce::String>& calls,
                                                                  const juce::String& name = {})
    {
        return keyboard::addKeyboardListener (
            [&calls, name] (const juce::KeyPress& key)
            {
                calls.push_back (name + juce::String (key.getKeyCode()) + "/" +
                                 juce::String (key.getModifiers().getRawFlags()));
                return true;
            });
    }

    FakeDesktop* desktop = nullptr;
    juce::StringArray logLines;
};

TEST_F (KeyboardListeners, ReportEachPressWithTheModifiersHeld)
{
    const struct
    {
        const char* name;
        std::initializer_list<KeyEvent> events;
        std::vector<juce::String> calls;
    } cases[] = {
        {"Shift+A", {down (0, shift), down ('A'), up ('A'), up (0, shift)}, {"65/1"}},
        {"Shift alone", {down (0, shift), up (0, shift)}, {}},
        {"left arrow",
         {down (juce::KeyPress::leftKey), up (juce::KeyPress::leftKey)},
         {juce::String (juce::KeyPress::leftKey) + "/0"}},
        {"Ctrl released before the key", {down (0, ctrl), up (0, ctrl), down ('B'), up ('B')}, {"66/0"}},
        {"Ctrl+Shift held over two keys",
         {down (0, ctrl), down (0, shift), down ('C'), up ('C'), down ('D')},
         {"67/3", "68/3"}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<juce::String> calls;
        const auto listener = recordInto (calls);
        type (c.events);
        EXPECT_EQ (calls, c.calls);
    }
}

TEST_F (KeyboardListeners, TwoListenersAreCalledInOrderEachWithItsOwnModifiers)
{
    std::vector<juce::String> calls;
    const auto first = recordInto (calls, "first:");
    type ({down (0, ctrl)});
    // Registered while Ctrl is held: it learns of Ctrl only when it goes down again.
    const auto second = recordInto (calls, "second:");
    type ({down ('K')});

    EXPECT_EQ (calls, (std::vector<juce::String>{"first:75/2", "second:75/0"}));
    EXPECT_EQ (desktop->grabs, 1);
}

TEST_F (KeyboardListeners, AListenerWithoutCallbackIsSkipped)
{
    std::vector<juce::String> calls;
    const auto empty = keyboard::addKeyboardListener (nullptr);
    const auto listener = recordInto (calls);
    type ({down ('Q')});
    EXPECT_EQ (calls, (std::vector<juce::String>{"81/0"}));
}

TEST_F (KeyboardListeners, TheLastListenerGoneReleasesTheKeyboard)
{
    std::vector<juce::String> calls;
    auto first = recordInto (calls);
    auto second = recordInto (calls);
    first.reset();
    EXPECT_EQ (desktop->ungrabs, 0);
    second.reset();
    EXPECT_EQ (desktop->ungrabs, 1);

    type ({down ('Z')});
    EXPECT_TRUE (calls.empty());
}

TEST_F (KeyboardListeners, AFailedGrabIsLoggedAndTriedAgainAtTheNextListener)
{
    std::vector<juce::String> calls;
    desktop->grabSucceeds = false;
    const auto first = recordInto (calls);
    EXPECT_EQ (logLines.size(), 1);

    desktop->grabSucceeds = true;
    const auto second = recordInto (calls);
    const auto third = recordInto (calls);
    EXPECT_EQ (desktop->grabs, 2);
}

TEST_F (KeyboardListeners, ReleaseHeldKeysLetsGoOfWhatWasLeftDown)
{
    keyboard::simulateKeyPress (juce::KeyPress ('X', ctrl, 0), true);
    keyboard::simulateKeyPress (juce::KeyPress ('Y'), true);
    keyboard::simulateKeyPress (juce::KeyPress ('Y'), false);
    desktop->sent.clear();

    keyboard::releaseHeldKeys();
    keyboard::releaseHeldKeys();
    EXPECT_EQ (desktop->sent, (std::vector<FakeDesktop::Sent>{{'X', false}, {1000 + ctrl, false}}));
}

TEST_F (KeyboardListeners, ReleasesLetGoOnlyOfKeysThisProgramPressed)
{
    using Sent = FakeDesktop::Sent;
    const auto press = [] (int key, int modifiers) {
        keyboard::simulateKeyPress ({key, modifiers, 0}, true);
    };
    const auto release = [] (int key, int modifiers) {
        keyboard::simulateKeyPress ({key, modifiers, 0}, false);
    };

    const struct
    {
        const char* name;
        std::function<void()> strokes;
        std::vector<Sent> sent;
    } cases[] = {
        {"a release without a press", [&] { release ('A', shift); }, {}},
        {"a media key released without a press", [] { keyboard::simulateMediaKey (3, false); }, {}},
        {"a press released twice",
         [&]
         {
             press ('B', ctrl);
             release ('B', ctrl);
             release ('B', ctrl);
         },
         {{1000 + ctrl, true}, {'B', true}, {'B', false}, {1000 + ctrl, false}}},
        {"two strokes sharing a modifier",
         [&]
         {
             press ('B', ctrl);
             press ('C', ctrl);
             release ('C', ctrl);
             release ('B', ctrl);
         },
         {{1000 + ctrl, true}, {'B', true}, {'C', true}, {'C', false}, {'B', false}, {1000 + ctrl, false}}},
        {"one of two strokes of the same key released",
         [&]
         {
             press ('B', ctrl);
             press ('B', ctrl);
             release ('B', ctrl);
         },
         {{1000 + ctrl, true}, {'B', true}}},
        {"a stroke using a modifier another application holds",
         [&]
         {
             desktop->keysDown.insert (1000 + shift);
             press ('D', shift);
             release ('D', shift);
         },
         {{'D', true}, {'D', false}}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        desktop->sent.clear();
        desktop->keysDown.clear();
        c.strokes();
        EXPECT_EQ (desktop->sent, c.sent);
        keyboard::releaseHeldKeys();
    }
}

TEST_F (KeyboardListeners, KeysThisProgramTypesReachNoListener)
{
    std::vector<juce::String> calls;
    const auto listener = recordInto (calls);
    const juce::KeyPress keyCommand ('S', ctrl | shift, 0);

    keyboard::simulateKeyPress (keyCommand, true);
    deliverEchoes();
    // Held down, the key repeats.
    type ({down ('S'), down ('S')});
    keyboard::simulateKeyPress (keyCommand, false);
    deliverEchoes();
    type ({down ('B'), up ('B')});

    EXPECT_EQ (calls, (std::vector<juce::String>{"66/0"}));
}

TEST_F (KeyboardListeners, TheKeyboardIsHeldUntilTheKeysPressedWhileListeningAreUp)
{
    std::vector<juce::String> calls;
    auto listener = recordInto (calls);
    type ({down (0, ctrl), down ('A')});
    listener.reset();
    EXPECT_EQ (desktop->ungrabs, 0) << "the learnt key's release would reach the focused application";
    type ({up ('A')});
    EXPECT_EQ (desktop->ungrabs, 0);
    type ({up (0, ctrl)});
    EXPECT_EQ (desktop->ungrabs, 1);

    // A release that never comes is waited for only so long.
    listener = recordInto (calls);
    type ({down ('B')});
    listener.reset();
    EXPECT_TRUE (messageLoop::runUntil ([this] { return desktop->ungrabs == 2; }));
}

TEST_F (KeyboardListeners, MediaKeysOutsideTheSixSendNothing)
{
    for (const auto number : {-1, 6, 255})
        keyboard::simulateMediaKey (number, true);
    EXPECT_TRUE (desktop->sent.empty());

    keyboard::simulateMediaKey (5, true);
    EXPECT_EQ (desktop->sent, (std::vector<FakeDesktop::Sent>{{2005, true}}));
}
TEST_F (KeyboardListeners, TheHeldKeysAreToldBeforeTheyGoDownAndAfterTheyComeUp)
{
    // What the listener finds each time: the keys sent so far and the keys held.
    std::vector<std::pair<std::size_t, std::vector<input::KeyId>>> told;
    keyboard::setHeldKeysListener (
        [&]
        {
            std::vector<input::KeyId> held;
            for (const auto& key : keyboard::getHeldKeys())
                held.push_back (key.key);
            told.emplace_back (desktop->sent.size(), held);
        });

    keyboard::simulateKeyPress (juce::KeyPress ('X', ctrl, 0), true);
    keyboard::simulateKeyPress (juce::KeyPress ('X', ctrl, 0), false);
    keyboard::setHeldKeysListener (nullptr);

    using Told = std::pair<std::size_t, std::vector<input::KeyId>>;
    EXPECT_EQ (told, (std::vector<Told>{{0, {1000 + ctrl, 'X'}}, {4, {}}}));
}

TEST_F (KeyboardListeners, KeysLeftDownAreReleasedOnlyWhereTheSendingDeviceHoldsThem)
{
    // A killed run left X down; the user holds Shift and Y on the keyboard; Z is not down at all.
    desktop->keysDown = {'X'};
    desktop->userKeysDown = {1000 + shift, 'Y'};

    const auto released = keyboard::releaseKeysLeftDown ({'X', 1000 + shift, 'Y', 'Z', 'X'});

    EXPECT_EQ (released, juce::StringArray ("88"));
    EXPECT_EQ (desktop->sent, (std::vector<FakeDesktop::Sent>{{'X', false}}));
}

TEST_F (KeyboardListeners, AKeyTheKeyboardCannotTypeSendsNothingAndIsLoggedOnce)
{
    const juce::KeyPress missing (FakeDesktop::missingKey, ctrl, 0);
    EXPECT_FALSE (keyboard::canType (missing));
    EXPECT_TRUE (keyboard::canType (juce::KeyPress ('A', ctrl, 0)));

    for (auto i = 0; i < 2; ++i)
    {
        keyboard::simulateKeyPress (missing, true);
        keyboard::simulateKeyPress (missing, false);
    }

    EXPECT_TRUE (desktop->sent.empty()) << "not even its modifier goes down";
    EXPECT_EQ (logLines.size(), 1);
    EXPECT_TRUE (logLines[0].contains (missing.getTextDescription())) << logLines[0];
}
} // namespace
