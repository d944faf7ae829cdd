#include "ui/mappings/KeyCommand.h"
#include "platform/input/X11InputBackend.h"
#include "tests/support/PrivateXServer.h"
#include "tests/ui/mappings/MappingsTestSupport.h"
#include "ui/mappings/ClickView.h"

#include <chrono>
#include <functional>
#include <thread>

// Xlib's headers define KeyPress as a macro.
using JuceKeyPress = juce::KeyPress;

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "tests/support/FullKeymap.h"

namespace
{
// Keys come from XTest on an X server of the suite's own, with a window manager as on a desktop, so no
// other suite's grab is in the way.
class KeyCommandTest : public MappingsTest
{
protected:
    static void SetUpTestSuite() { server = new PrivateXServer (PrivateXServer::WindowManager::openbox); }
    static void TearDownTestSuite() { delete server; }

    void SetUp() override
    {
        MappingsTest::SetUp();
        if (server->name.isEmpty())
            GTEST_SKIP() << "Xvfb with openbox could not be started";

        keyboardDisplay = XOpenDisplay (server->name.toRawUTF8());
        ASSERT_NE (keyboardDisplay, nullptr);
        keyboard::setBackend (
            std::make_unique<input::X11InputBackend> (server->name, [] (const juce::String&) {}));
        mapping = addMapping (preset, Click);
    }

    void TearDown() override
    {
        keyboard::setBackend (nullptr);
        if (keyboardDisplay != nullptr)
            XCloseDisplay (keyboardDisplay);
        MappingsTest::TearDown();
    }

    void type (std::initializer_list<KeySym> keys)
    {
        // One event at a time, synced, as a desktop delivers them.
        const auto send = [this] (KeySym key, bool down)
        {
            XTestFakeKeyEvent (keyboardDisplay, XKeysymToKeycode (keyboardDisplay, key), down ? True : False,
                               CurrentTime);
            XSync (keyboardDisplay, False);
        };
        for (const auto key : keys)
            send (key, true);
        for (auto key = std::rbegin (keys); key != std::rend (keys); ++key)
            send (*key, false);
    }

    // Whether another client could take the keyboard: nobody holds it.
    bool keyboardIsFree()
    {
        const auto grabbed = XGrabKeyboard (keyboardDisplay, DefaultRootWindow (keyboardDisplay), False,
                                            GrabModeAsync, GrabModeAsync, CurrentTime);
        XUngrabKeyboard (keyboardDisplay, CurrentTime);
        XSync (keyboardDisplay, False);
        return grabbed == GrabSuccess;
    }

    static bool waitFor (const std::function<bool()>& condition) { return messageLoop::runUntil (condition); }

    // Every task posted before this call has run once it returns true.
    static bool drainPostedTasks()
    {
        auto done = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([done] { *done = true; });
        return waitFor ([done] { return *done; });
    }

    std::unique_ptr<KeyCommand> makeSelector()
    {
        auto selector = std::make_unique<KeyCommand> (mapping, undoManager);
        selector->setSize (60, 22);
        return selector;
    }

    static juce::Colour textColour (KeyCommand& selector)
    {
        return selector.getButton().findColour (juce::TextButton::textColourOffId);
    }

    static inline PrivateXServer* server = nullptr;
    Display* keyboardDisplay = nullptr;
    juce::ValueTree mapping;
};
} // namespace

TEST_F (KeyCommandTest, CtrlAIsOneUndoStepAndEndsLearning)
{
    const auto selector = makeSelector();
    EXPECT_EQ (selector->getButton().getButtonText(), "Key");
    EXPECT_EQ (textColour (*selector), Palette::accent);
    EXPECT_TRUE (keyboardIsFree());

    selector->getButton().triggerClick();
    pump();
    EXPECT_TRUE ((bool) mapping[IDs::key_learn]);
    EXPECT_TRUE (selector->isLearning());
    EXPECT_FALSE (keyboardIsFree());
    writeTestArtefact ("key-command-learning.png",
                       selector->createComponentSnapshot (selector->getLocalBounds()));

    type ({XK_Control_L, XK_a});
    ASSERT_TRUE (waitFor ([this] { return mapping.hasProperty (IDs::key_command); }));
    EXPECT_EQ (mapping[IDs::key_command].toString(), "ctrl + A");
    EXPECT_FALSE (mapping.hasProperty (IDs::key_learn));
    EXPECT_FALSE (selector->isLearning());
    EXPECT_EQ (selector->getAlpha(), 1.0f);
    EXPECT_EQ (selector->getButton().getButtonText(), "ctrl + A");
    EXPECT_EQ (textColour (*selector), Palette::text);
    EXPECT_TRUE (keyboardIsFree());
    writeTestArtefact ("key-command-ctrl-a.png",
                       selector->createComponentSnapshot (selector->getLocalBounds()));

    ASSERT_TRUE (undoManager.undo());
    EXPECT_FALSE (mapping.hasProperty (IDs::key_command));
    EXPECT_EQ (selector->getButton().getButtonText(), "Key");
    EXPECT_FALSE (undoManager.canUndo());
}

TEST_F (KeyCommandTest, SecondClickClearsBothAndAClickElsewhereKeepsTheKey)
{
    mapping.setProperty (IDs::key_command, "ctrl + A", nullptr);
    const auto selector = makeSelector();
    EXPECT_EQ (selector->getButton().getButtonText(), "ctrl + A");
    EXPECT_EQ (textColour (*selector), Palette::text);

    juce::Component elsewhere;
    selector->getButton().triggerClick();
    pump();
    selector->mouseDown (makeClick (selector->getButton()));
    EXPECT_TRUE (selector->isLearning());
    selector->mouseDown (makeClick (elsewhere));
    EXPECT_FALSE (mapping.hasProperty (IDs::key_learn));
    EXPECT_FALSE (selector->isLearning());
    EXPECT_EQ (mapping[IDs::key_command].toString(), "ctrl + A");
    EXPECT_EQ (textColour (*selector), Palette::text);

    selector->getButton().triggerClick();
    selector->getButton().triggerClick();
    pump();
    EXPECT_FALSE (mapping.hasProperty (IDs::key_learn));
    EXPECT_FALSE (mapping.hasProperty (IDs::key_command));
    EXPECT_EQ (selector->getButton().getButtonText(), "Key");
    EXPECT_EQ (textColour (*selector), Palette::accent);
    EXPECT_TRUE (keyboardIsFree());
    EXPECT_FALSE (undoManager.canUndo());
}

TEST_F (KeyCommandTest, OnlyTheFirstKeyIsStored)
{
    const auto selector = makeSelector();
    selector->getButton().triggerClick();
    pump();

    int keysSeen = 0;
    const auto counter = keyboard::addKeyboardListener (
        [&keysSeen] (const JuceKeyPress&)
        {
            ++keysSeen;
            return true;
        });
    type ({XK_b});
    type ({XK_c});
    ASSERT_TRUE (waitFor ([&keysSeen] { return keysSeen == 2; }));
    ASSERT_TRUE (drainPostedTasks());

    EXPECT_EQ (mapping[IDs::key_command].toString(), "B");
    undoManager.undo();
    EXPECT_FALSE (mapping.hasProperty (IDs::key_command));
    EXPECT_FALSE (undoManager.canUndo());
}

TEST_F (KeyCommandTest, DestroyedWhileLearningLetsGoOfKeyboardAndFlag)
{
    mapping.setProperty (IDs::key_command, "ctrl + A", nullptr);
    auto selector = makeSelector();

    // A key already caught when the selector goes must not be stored: this listener, called
    // before the selector's, has the selector deleted before the selector's capture task runs.
    int keysSeen = 0;
    auto counter = keyboard::addKeyboardListener (
        [&keysSeen, &selector] (const JuceKeyPress&)
        {
            ++keysSeen;
            juce::MessageManager::callAsync ([&selector] { selector.reset(); });
            return true;
        });
    selector->getButton().triggerClick();
    pump();
    ASSERT_TRUE (selector->isLearning());

    type ({XK_z});
    ASSERT_TRUE (waitFor ([&keysSeen] { return keysSeen == 1; }));
    ASSERT_TRUE (drainPostedTasks());
    EXPECT_EQ (selector, nullptr);
    counter.reset();

    EXPECT_EQ (mapping[IDs::key_command].toString(), "ctrl + A");
    EXPECT_FALSE (mapping.hasProperty (IDs::key_learn));
    EXPECT_TRUE (keyboardIsFree());

    // The next selector's first click starts learning instead of clearing the key.
    const auto next = makeSelector();
    next->getButton().triggerClick();
    pump();
    EXPECT_TRUE (next->isLearning());
    EXPECT_EQ (mapping[IDs::key_command].toString(), "ctrl + A");
}

TEST_F (KeyCommandTest, KeysTheProgramTypesWhileLearningAreNotLearnt)
{
    // Another mapping's key command fires and is held past the keyboard's repeat delay, while the
    // program reads the keyboard or while it is busy, so that the repeats reach it after the release.
    const struct
    {
        const char* name;
        std::function<void()> holdPastRepeatDelay;
    } cases[] = {
        {"read while held", [] { juce::MessageManager::getInstance()->runDispatchLoopUntil (800); }},
        {"read after the release", [] { std::this_thread::sleep_for (std::chrono::milliseconds (800)); }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        mapping.removeProperty (IDs::key_command, nullptr);
        const auto selector = makeSelector();
        selector->getButton().triggerClick();
        pump();
        ASSERT_TRUE (selector->isLearning());

        const JuceKeyPress ownKey ('S', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier,
                                   0);
        keyboard::simulateKeyPress (ownKey, true);
        c.holdPastRepeatDelay();
        keyboard::simulateKeyPress (ownKey, false);
        ASSERT_TRUE (drainPostedTasks());
        EXPECT_TRUE (selector->isLearning());
        EXPECT_FALSE (mapping.hasProperty (IDs::key_command));

        type ({XK_b});
        ASSERT_TRUE (waitFor ([this] { return mapping.hasProperty (IDs::key_command); }));
        EXPECT_EQ (mapping[IDs::key_command].toString(), "B");
    }
}

namespace
{
// A click mapping's editor at the size of a tile in the window as it opens.
class ClickEditor : public ClickView
{
public:
    ClickEditor (juce::ValueTree mappingToEdit, juce::UndoManager& undo)
        : ClickView (std::move (mappingToEdit), undo, juce::StringArray ("Cutoff", "Resonance"))
    {
        setSize (260, 260);
    }

    KeyCommand& getKeyCommand() { return keyCommand; }

    // The label that shows the text, whole, inside the editor and clear of the key command.
    const juce::Label* findShownLine (const juce::String& text)
    {
        std::function<const juce::Label*(juce::Component&)> find = [&] (juce::Component& parent)
        {
            for (auto* child : parent.getChildren())
            {
                if (!child->isVisible())
                    continue;
                const auto* label = dynamic_cast<const juce::Label*> (child);
                const auto bounds = getLocalArea (&parent, child->getBounds());
                if (label != nullptr && label->getText().contains (text) && !bounds.isEmpty() &&
                    getLocalBounds().contains (bounds) &&
                    !bounds.intersects (getLocalArea (&keyCommand, keyCommand.getLocalBounds())))
                    return label;
                if (const auto* found = find (*child))
                    return found;
            }
            return static_cast<const juce::Label*> (nullptr);
        };
        return find (*this);
    }
};
} // namespace

// Hovering is not needed to learn it, nor is a mouse: the editor says it beside the key command, and
// the button tells a screen reader; the tooltip says why.
TEST_F (KeyCommandTest, AKeyThisKeyboardCannotTypeIsToldInTheEditor)
{
    ClickEditor editor (mapping, undoManager);
    auto& selector = editor.getKeyCommand();
    mapping.setProperty (IDs::key_command, "ctrl + A", nullptr);
    EXPECT_EQ (selector.getButton().getTooltip(), juce::String());
    EXPECT_EQ (editor.findShownLine ("ctrl + A"), nullptr);

    {
        // No key for F20 and no spare key to lend it.
        const FullKeymap full (keyboardDisplay);
        if (XKeysymToKeycode (keyboardDisplay, XK_F20) != 0)
            GTEST_SKIP() << "this keymap has F20";
        mapping.setProperty (IDs::key_command, "ctrl + F20", nullptr);
        EXPECT_TRUE (selector.getButton().getTooltip().contains ("no key for ctrl + F20"))
            << selector.getButton().getTooltip();
        EXPECT_TRUE (selector.getButton().getHelpText().contains ("no key for ctrl + F20"));

        const auto* line = editor.findShownLine ("cannot type ctrl + F20");
        ASSERT_NE (line, nullptr) << "nothing in the editor tells it";
        // Its text fits the lines it has room for, at a legible size.
        const auto font = line->getFont();
        EXPECT_GE (font.getHeight(), 12.0f);
        const auto lines = std::floor ((float) line->getHeight() / font.getHeight());
        EXPECT_LE (font.getStringWidthFloat (line->getText()), lines * (float) line->getWidth());
        writeTestArtefact ("key-command-cannot-type.png",
                           editor.createComponentSnapshot (editor.getLocalBounds()));
    }

    // With a spare key again, it is typed through that.
    mapping.setProperty (IDs::key_command, "F20", nullptr);
    EXPECT_EQ (selector.getButton().getTooltip(), juce::String());
    EXPECT_EQ (editor.findShownLine ("F20"), nullptr);
}
