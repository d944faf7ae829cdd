#include "processor/BankFileDialogs.h"
#include "tests/support/MessageLoopWaits.h"
#include "tests/support/ServerInput.h"
#include "tests/support/ServerWindows.h"
#include "tests/support/TestArtefacts.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace
{
// A user at the keyboard: once the dialog on top shows on the server, and a moment later, as a person
// reads it, types; the keys go wherever the window manager has put the focus. Then waits until the dialog
// shows what the keys did (when given a check) and closes it, or closes it when the keys have not closed
// it by the bound.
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
    static constexpr juce::uint32 readingMs = 1000;
    static constexpr juce::uint32 boundMs = 20000;

    void timerCallback() override
    {
        // The dialog that opened first: a control of it may go modal over it while it is edited.
        if (dialog == nullptr && !typedAt.has_value())
            dialog = juce::ModalComponentManager::getInstance()->getModalComponent (0);
        if (dialog == nullptr || !isMappedOnServer (*dialog))
            return;

        const auto now = juce::Time::getMillisecondCounter();
        if (!mappedAt.has_value())
            mappedAt = now;
        if (!typedAt.has_value())
        {
            if (now - *mappedAt >= readingMs)
            {
                type();
                typedAt = now;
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
    std::optional<juce::uint32> mappedAt, typedAt;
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
