#include "processor/BankFileDialogs.h"
#include "platform/input/QueuedEventWake.h"
#include "tests/support/MessageLoopWaits.h"
#include "tests/support/ServerInput.h"
#include "tests/support/ServerWindows.h"
#include "tests/support/TestArtefacts.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace
{
// A user at the keyboard: once the window manager has activated the dialog on top and one of its controls
// shows the focus (a chooser's, its file-name field), types; the keys go wherever the server has put the
// focus. Then waits until the dialog shows what the keys did (when given a check) and closes it, or closes it
// when the keys have not closed it by the bound, or when it never took the focus.
class UserAtTheKeys final : private juce::Timer
{
public:
    UserAtTheKeys (std::function<void()> typeKeys,
                   std::function<bool (juce::Component& dialog)> shownAfter = {})
        : type (std::move (typeKeys))
        , shown (std::move (shownAfter))
    {
        startTimer (pollMs);
    }

    // What the keys did showed in the dialog (with a check), before the bound.
    bool sawItShown() const { return seen; }

private:
    static constexpr int pollMs = 20;
    static constexpr juce::uint32 boundMs = 20000;

    void timerCallback() override
    {
        // The dialog that opened first: a control of it may go modal over it while it is edited.
        if (dialog == nullptr && !typedAt.has_value())
            dialog = juce::ModalComponentManager::getInstance()->getModalComponent (0);
        if (dialog == nullptr)
            return;

        const auto now = juce::Time::getMillisecondCounter();
        if (!foundAt.has_value())
            foundAt = now;
        if (!typedAt.has_value())
        {
            auto* focused = juce::Component::getCurrentlyFocusedComponent();
            if (focused != nullptr && dialog->isParentOf (focused) && hasFocusOnServer (*dialog))
            {
                type();
                typedAt = now;
            }
            else if (now - *foundAt > boundMs)
            {
                stopTimer();
                dialog->exitModalState (0);
            }
            return;
        }
        // Keys that did not close the dialog, or what they did that showed: the dialog is closed, and
        // the test sees what it returns.
        seen = shown && shown (*dialog);
        if (seen || now - *typedAt > boundMs)
        {
            stopTimer();
            dialog->exitModalState (0);
        }
    }

    std::function<void()> type;
    std::function<bool (juce::Component&)> shown;
    juce::Component::SafePointer<juce::Component> dialog;
    std::optional<juce::uint32> foundAt, typedAt;
    bool seen = false;
};

// The program's window, focused, as when a key opens a dialog over it.
class BankFileDialogKeys : public testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File::createTempFile ("kestrova-dialogs");
        ASSERT_TRUE (folder.createDirectory());
        for (const auto* name : {"alpha.xml", "beta.xml"})
            ASSERT_TRUE (folder.getChildFile (name).replaceWithText ("<PRESET_BANK/>"));

        window.setUsingNativeTitleBar (true);
        window.setBounds (windowBounds);
        window.setVisible (true);
        ASSERT_TRUE (activateOnServer (window));
        // The window manager's first answers may carry the size the window had before: placed again
        // until it stays.
        ASSERT_TRUE (messageLoop::runUntil (
            [this]
            {
                if (window.getBounds() == windowBounds)
                    return true;
                window.setBounds (windowBounds);
                return false;
            }));
    }

    void TearDown() override { folder.deleteRecursively(); }

    // The program reads the X events any turn's round trip took off the connection, keys typed ahead among
    // them.
    input::QueuedEventWake queuedEventWake;
    const juce::Rectangle<int> windowBounds{40, 60, 560, 420};
    juce::File folder;
    juce::DocumentWindow window{"Kestrova", juce::Colours::darkgrey, juce::DocumentWindow::allButtons, true};
};
} // namespace

// The keys a user types into a chooser reach it: the caret waits in the file-name field, Down goes on
// into the list of files, and Return takes the name typed (to open, with or without its ".xml") or the
// file picked.
TEST_F (BankFileDialogKeys, AChooserTakesANameTypedOrAFilePickedWithTheKeys)
{
    struct Case
    {
        const char* what;
        bool save;
        std::function<void()> keys;
        const char* chosen;
    };
    for (const auto& [what, save, keys, chosen] : {Case{"a name typed to save", true,
                                                        []
                                                        {
                                                            typeTextOnServer ("gig 14.12");
                                                            typeKeysOnServer ({"Return"});
                                                        },
                                                        "gig 14.12"},
                                                   Case{"a name typed to open", false,
                                                        []
                                                        {
                                                            typeTextOnServer ("beta.xml");
                                                            typeKeysOnServer ({"Return"});
                                                        },
                                                        "beta.xml"},
                                                   Case{"a name typed to open without its file type", false,
                                                        []
                                                        {
                                                            typeTextOnServer ("beta");
                                                            typeKeysOnServer ({"Return"});
                                                        },
                                                        "beta.xml"},
                                                   Case{"the first file picked with Down", false,
                                                        [] {
                                                            typeKeysOnServer ({"Down", "Return"});
                                                        },
                                                        "alpha.xml"}})
    {
        SCOPED_TRACE (what);
        const UserAtTheKeys user (keys);
        const auto file = save ? BankFileDialogs::chooseFileToSave ("Save the session",
                                                                    folder.getChildFile ("Live Set.xml"))
                               : BankFileDialogs::chooseFileToOpen ("Load New Preset Bank", folder);
        EXPECT_EQ (file.getFullPathName(), folder.getChildFile (chosen).getFullPathName());
    }
}

// A name typed at once after the chooser was asked for, while the window manager has neither shown it nor
// given it the focus, reaches its file-name field whole, in place of the name the chooser proposes; Return
// then takes it.
TEST_F (BankFileDialogKeys, ANameTypedBeforeTheChooserShowsIsTakenWhole)
{
    for (const auto save : {true, false})
    {
        SCOPED_TRACE (save ? "to save" : "to open");
        // Closes a chooser that the keys did not close, once it shows.
        const UserAtTheKeys user ([] {});
        juce::File file;
        {
            const StoppedWindowManager busy;
            ASSERT_TRUE (busy.isStopped());
            // Into the window that has the focus, where the keys wait until the program reads them.
            typeTextOnServer ("beta");
            typeKeysOnServer ({"Return"});
            file = save ? BankFileDialogs::chooseFileToSave ("Save the session",
                                                             folder.getChildFile ("Live Set.xml"))
                        : BankFileDialogs::chooseFileToOpen ("Load New Preset Bank", folder);
        }
        EXPECT_EQ (file.getFullPathName(),
                   folder.getChildFile (save ? "beta" : "beta.xml").getFullPathName());
        ASSERT_TRUE (activateOnServer (window));
    }
}

// Tab moves the focus from the file-name field on to the chooser's other controls.
TEST_F (BankFileDialogKeys, TabMovesOnFromTheFileNameField)
{
    juce::Component* focusedAfterTab = nullptr;
    const UserAtTheKeys user (
        [] { typeKeysOnServer ({"Tab"}); },
        [&] (juce::Component& dialog)
        {
            auto* focused = juce::Component::getCurrentlyFocusedComponent();
            const auto inNameField =
                focused != nullptr &&
                dynamic_cast<juce::FileBrowserComponent*> (focused->getParentComponent()) != nullptr &&
                dynamic_cast<juce::TextEditor*> (focused) != nullptr;
            const auto moved = focused != nullptr && dialog.isParentOf (focused) && !inNameField;
            focusedAfterTab = moved ? focused : nullptr;
            return moved;
        });
    EXPECT_EQ (BankFileDialogs::chooseFileToOpen ("Load New Preset Bank", folder).getFullPathName(), "");
    EXPECT_TRUE (user.sawItShown());
    EXPECT_NE (focusedAfterTab, nullptr);
}

// "File Already Exists" opens over the program's window, where the user is looking.
TEST_F (BankFileDialogKeys, TheReplaceQuestionOpensOverTheWindow)
{
    // As "Save the session" asks it: right after its chooser has closed.
    {
        const UserAtTheKeys typist (
            []
            {
                typeTextOnServer ("alpha");
                typeKeysOnServer ({"Return"});
            });
        ASSERT_EQ (
            BankFileDialogs::chooseFileToSave ("Save the session", folder.getChildFile ("Live Set.xml")),
            folder.getChildFile ("alpha"));
    }
    juce::Rectangle<int> question;
    const UserAtTheKeys user ([] {},
                              [&] (juce::Component& alert)
                              {
                                  question = alert.getLocalBounds() + originOnServer (alert);
                                  return true;
                              });
    EXPECT_FALSE (BankFileDialogs::confirmReplace (folder.getChildFile ("alpha.xml"), &window));
    ASSERT_TRUE (user.sawItShown());

    const auto windowBounds = window.getLocalBounds() + originOnServer (window);
    EXPECT_TRUE (windowBounds.contains (question.getCentre()))
        << question.toString() << " over " << windowBounds.toString();
}
