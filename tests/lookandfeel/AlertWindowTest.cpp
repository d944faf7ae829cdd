#include "lookandfeel/KestrovaAlertWindow.h"
#include "lookandfeel/KestrovaLookAndFeel.h"
#include "platform/input/QueuedEventWake.h"
#include "tests/support/MessageLoopWaits.h"
#include "tests/support/ServerInput.h"
#include "tests/support/ServerWindows.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
using Answer = std::function<void (int)>;

// The program's look-and-feel is the default one, as the processor makes it.
class Alerts : public testing::Test
{
protected:
    Alerts() { juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel); }
    ~Alerts() override
    {
        messageLoop::runUntil (
            [] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; });
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    static juce::AlertWindow* shownAlert()
    {
        return dynamic_cast<juce::AlertWindow*> (
            juce::ModalComponentManager::getInstance()->getModalComponent (0));
    }

    // The alert on top, once the window manager has shown it and given it the keyboard focus.
    static juce::AlertWindow* waitForFocusedAlert()
    {
        juce::AlertWindow* alert = nullptr;
        const auto focused = messageLoop::runUntil (
            [&]
            {
                alert = shownAlert();
                return alert != nullptr &&
                       alert->isParentOf (juce::Component::getCurrentlyFocusedComponent());
            });
        return focused ? alert : nullptr;
    }

    // Whether the mark of the focused control shows on its edge, as drawn on the screen.
    static bool showsFocusMark (juce::AlertWindow& alert, juce::Component& control)
    {
        // The mark follows the focus in the turn of the message loop after it.
        messageLoop::deliverPosted();
        const auto shot = alert.createComponentSnapshot (alert.getLocalBounds());
        const auto edge = shot.getPixelAt (control.getX(), control.getBounds().getCentreY());
        return edge.withAlpha (1.0f) == Palette::accentLight;
    }

    // Types the key as a user does and waits for the answer.
    static std::optional<int> answerByKey (const std::string& key, std::optional<int>& answer)
    {
        typeKeysOnServer ({key});
        messageLoop::runUntil ([&] { return answer.has_value(); });
        return answer;
    }

    // The program reads the X events any turn's round trip took off the connection; an alert's focus arrives
    // among them.
    input::QueuedEventWake queuedEventWake;
    KestrovaLookAndFeel lookAndFeel;
};

// The quit's question: the second button is the one Return and Escape answer.
void askToQuit (const Answer& answered)
{
    auto* question = new KestrovaAlertWindow ("Quit Without Saving?", "The session could not be saved.",
                                              juce::MessageBoxIconType::WarningIcon);
    question->addButton ("Quit Without Saving", 1, juce::KeyPress ('q'));
    question->addButton ("Stay", 0, juce::KeyPress (juce::KeyPress::escapeKey),
                         juce::KeyPress (juce::KeyPress::returnKey));
    question->enterModalState (true, juce::ModalCallbackFunction::create (answered), true);
}

// The bank load's confirmation: Return answers "Ok", which replaces the bank.
void confirmBankLoad (const Answer& answered)
{
    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withTitle ("Load a Preset Bank")
                                      .withMessage ("This will overwrite the current preset bank.")
                                      .withButton ("Ok")
                                      .withButton ("Cancel"),
                                  answered);
}

// A window whose command key asks a question, as the program's main window asks on Ctrl+Q and a list asks on
// Return.
class AskingWindow final : public juce::DocumentWindow
{
public:
    AskingWindow (juce::KeyPress commandKey, std::function<void()> askToUse)
        : juce::DocumentWindow ("Kestrova", juce::Colours::black, 0, true)
        , command (commandKey)
        , ask (std::move (askToUse))
    {
        setUsingNativeTitleBar (true);
        setBounds (60, 80, 500, 400);
        setWantsKeyboardFocus (true);
        setVisible (true);
    }

    bool keyPressed (const juce::KeyPress& key) override
    {
        if (key != command)
            return false;
        ask();
        return true;
    }

private:
    const juce::KeyPress command;
    const std::function<void()> ask;
};
} // namespace

// Every kind of question the program asks, through the framework's boxes or built by hand: the button
// that means the default has the keyboard focus when the alert opens, shows the focus mark, and Return
// typed through the X server answers with it.
TEST_F (Alerts, TheDefaultButtonHasTheFocusAndTheMarkAndReturnAnswersIt)
{
    struct Case
    {
        const char* what;
        std::function<void (const Answer&)> ask;
        juce::String defaultButton;
        int answer;
    };
    const std::vector<Case> cases{
        {"a message box",
         [] (const Answer& answered)
         {
             juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Save Failed",
                                                     "The preset bank could not be saved.", {}, nullptr,
                                                     juce::ModalCallbackFunction::create (answered));
         },
         "OK", 0},
        {"the confirmation of a bank load", confirmBankLoad, "Ok", 1},
        {"the question before a file is replaced",
         [] (const Answer& answered)
         {
             juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::WarningIcon, "File Already Exists",
                                                 "Do you want to replace it?", "Replace", "Cancel", nullptr,
                                                 juce::ModalCallbackFunction::create (answered));
         },
         "Replace", 1},
        {"a question of three answers",
         [] (const Answer& answered)
         {
             juce::AlertWindow::showYesNoCancelBox (juce::MessageBoxIconType::QuestionIcon, "Keep?",
                                                    "Keep it?", "Yes", "No", "Cancel", nullptr,
                                                    juce::ModalCallbackFunction::create (answered));
         },
         "Yes", 1},
        {"the quit's question, whose default is its second button", askToQuit, "Stay", 0}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::optional<int> answer;
        c.ask ([&answer] (int result) { answer = result; });

        auto* alert = waitForFocusedAlert();
        ASSERT_NE (alert, nullptr);
        auto* focused = dynamic_cast<juce::Button*> (juce::Component::getCurrentlyFocusedComponent());
        ASSERT_NE (focused, nullptr);
        EXPECT_EQ (focused->getButtonText(), c.defaultButton);
        EXPECT_TRUE (showsFocusMark (*alert, *focused));

        EXPECT_EQ (answerByKey ("Return", answer), std::optional<int> (c.answer));
    }
}

// Tab takes the focus and its mark to the other button, and Return then answers with that one.
TEST_F (Alerts, ReturnAnswersWithTheButtonTheUserMovedTheFocusTo)
{
    std::optional<int> answer;
    askToQuit ([&answer] (int result) { answer = result; });
    auto* alert = waitForFocusedAlert();
    ASSERT_NE (alert, nullptr);

    typeKeysOnServer ({"Tab"});
    ASSERT_TRUE (messageLoop::runUntil (
        [&]
        {
            auto* focused = dynamic_cast<juce::Button*> (juce::Component::getCurrentlyFocusedComponent());
            return focused != nullptr && focused->getButtonText() == "Quit Without Saving";
        }));
    EXPECT_TRUE (showsFocusMark (*alert, *juce::Component::getCurrentlyFocusedComponent()));

    EXPECT_EQ (answerByKey ("Return", answer), std::optional<int> (1));
}

// An alert shown for no window (a failed save, an update notice) opens over the program's first window, not
// over whichever window is active nor the middle of the screen; while the window manager moves that window
// it stays centred over it.
TEST_F (Alerts, AnAlertForNoWindowOpensOverTheMainWindowAndFollowsIt)
{
    juce::DocumentWindow main ("Kestrova", juce::Colours::black, 0, true);
    main.setBounds (60, 80, 500, 400);
    main.setVisible (true);
    juce::DocumentWindow other ("Available Plugins", juce::Colours::black, 0, true);
    other.setBounds (700, 500, 300, 300);
    other.setVisible (true);
    ASSERT_TRUE (waitForTheWindowManager());
    ASSERT_TRUE (activateOnServer (other));

    std::optional<int> answer;
    juce::AlertWindow::showMessageBoxAsync (
        juce::MessageBoxIconType::WarningIcon, "Save Failed", "The settings could not be saved.", {}, nullptr,
        juce::ModalCallbackFunction::create ([&answer] (int r) { answer = r; }));
    auto* alert = waitForFocusedAlert();
    ASSERT_NE (alert, nullptr);
    const auto centredOverMain = [&] {
        return alert->getScreenBounds().getCentre().getDistanceFrom (main.getScreenBounds().getCentre()) <= 2;
    };
    EXPECT_TRUE (centredOverMain()) << alert->getScreenBounds().toString() << " over "
                                    << main.getScreenBounds().toString();

    // Asked again while it has not moved: a busy window manager may not have taken the window on yet.
    auto polls = 0;
    EXPECT_TRUE (messageLoop::runUntil (
        [&]
        {
            if (polls++ % 100 == 0)
                moveOnServer (main, {300, 200});
            return main.getScreenPosition().getX() > 200 && centredOverMain();
        }))
        << alert->getScreenBounds().toString() << " over " << main.getScreenBounds().toString();

    EXPECT_EQ (answerByKey ("Return", answer), std::optional<int> (0));
}

// A key that was down when a question opened (the Return that chose the command asking, the Q of Ctrl+Q once
// Ctrl is let go) is no answer, held and repeating nor let go: what loses work takes a press made while the
// question is up. Escape, pressed afterwards, answers.
TEST_F (Alerts, AKeyDownWhenAQuestionOpensIsNoAnswer)
{
    const struct
    {
        const char* what;
        std::function<void (const Answer&)> ask;
        juce::KeyPress command;
        // Pressed in this order, then let go in the other; the last one pressed repeats.
        std::vector<std::string> chord, letGo;
    } cases[] = {
        {"Return, which chose the bank load",
         confirmBankLoad,
         juce::KeyPress (juce::KeyPress::returnKey),
         {"Return"},
         {"Return"}},
        {"Ctrl+Q, Ctrl let go first",
         askToQuit,
         juce::KeyPress ('q', juce::ModifierKeys::ctrlModifier, 0),
         {"Control_L", "q"},
         {"Control_L", "q"}},
        {"Ctrl+Q, Q let go first",
         askToQuit,
         juce::KeyPress ('q', juce::ModifierKeys::ctrlModifier, 0),
         {"Control_L", "q"},
         {"q", "Control_L"}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::optional<int> answer;
        AskingWindow window (c.command, [&] { c.ask ([&answer] (int result) { answer = result; }); });
        ASSERT_TRUE (activateOnServer (window));

        HeldKeysOnServer hand;
        for (const auto& key : c.chord)
            hand.press (key);
        auto* alert = waitForFocusedAlert();
        ASSERT_NE (alert, nullptr);

        const auto repeating = c.chord.back();
        auto held = c.chord;
        for (const auto& key : c.letGo)
        {
            if (std::find (held.begin(), held.end(), repeating) != held.end())
            {
                KeyPressesSentTo presses ((unsigned long) (juce::pointer_sized_uint) alert->getWindowHandle(),
                                          repeating);
                ASSERT_TRUE (messageLoop::runUntil ([&] { return presses.heard(); }))
                    << key << " never repeated";
            }
            hand.release (key);
            held.erase (std::find (held.begin(), held.end(), key));
        }

        EXPECT_EQ (answerByKey ("Escape", answer), std::optional<int> (0));
    }
}
