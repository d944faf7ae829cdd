#include "processor/BankFileDialogs.h"

#include <functional>
#include <vector>

namespace
{
template <typename Wanted>
Wanted* findChild (
    juce::Component& parent, std::function<bool (Wanted&)> accept = [] (Wanted&) { return true; })
{
    std::vector<juce::Component*> pending{&parent};
    while (!pending.empty())
    {
        auto* component = pending.back();
        pending.pop_back();
        if (auto* wanted = dynamic_cast<Wanted*> (component); wanted != nullptr && accept (*wanted))
            return wanted;
        for (auto* child : component->getChildren())
            pending.push_back (child);
    }
    return nullptr;
}

// The framework's chooser keeps the keyboard focus for its own window, where typed keys reach none of its
// controls: Return pressed its button, letters, Tab and Down went nowhere. It also takes the focus back
// from its controls whenever the program's window behind it is given the focus, which the window manager
// does late and at any moment on a busy machine. For as long as the dialog is open, then: the focus given
// to the dialog goes on to its controls, the file-name field first; the focus given to the program's
// windows behind the dialog comes back to the control that had it (never the focus of another
// application); Down in the field goes on into the list of files; and Return in the field of a chooser
// that opens a file takes a name typed without its ".xml". Keys typed ahead, while the dialog opens and
// before any of its controls has the focus, reach the dialog itself, where they would be lost: what the
// field takes goes on into the field.
class ChooserKeys final : private juce::Timer,
                          private juce::AsyncUpdater,
                          private juce::FocusChangeListener,
                          private juce::KeyListener
{
public:
    ChooserKeys()
    {
        juce::Desktop::getInstance().addFocusChangeListener (this);
        // The dialog becomes modal in the call that shows it. Posted now, this runs in the first turn of its
        // loop ahead of the keys already waiting on the X connection; the timer takes the focus once the
        // window manager has shown the dialog.
        triggerAsyncUpdate();
        startTimer (untilShownMs);
    }

    ~ChooserKeys() override
    {
        juce::Desktop::getInstance().removeFocusChangeListener (this);
        if (field != nullptr)
            field->removeKeyListener (this);
        if (dialog != nullptr)
            dialog->removeKeyListener (this);
    }

private:
    static constexpr int untilShownMs = 20;

    void timerCallback() override { keepFocus(); }
    void handleAsyncUpdate() override { keepFocus(); }
    void globalFocusChanged (juce::Component*) override { keepFocus(); }

    void keepFocus()
    {
        // The dialog on top of the modal stack: not while a question shows over it.
        auto* onTop = dynamic_cast<juce::FileChooserDialogBox*> (
            juce::ModalComponentManager::getInstance()->getModalComponent (0));
        if (onTop == nullptr)
            return;
        if (field == nullptr && !takeOver (*onTop))
            return;

        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        if (focused != nullptr && onTop->isParentOf (focused))
        {
            lastFocused = focused;
            stopTimer();
            return;
        }
        // Before the dialog first had it, the focus is taken as soon as the window manager has shown the
        // dialog; after, only from the program's own windows the dialog blocks.
        if (isTimerRunning() || (focused != nullptr && focused->isCurrentlyBlockedByAnotherModalComponent()))
            (lastFocused != nullptr ? lastFocused.getComponent() : field.getComponent())->grabKeyboardFocus();
    }

    bool takeOver (juce::FileChooserDialogBox& shown)
    {
        // The browser's own field: the path box above it edits text too, while it is being edited.
        field = findChild<juce::TextEditor> (
            shown, [] (auto& editor)
            { return dynamic_cast<juce::FileBrowserComponent*> (editor.getParentComponent()) != nullptr; });
        list = findChild<juce::ListBox> (shown);
        if (field == nullptr)
            return false;

        dialog = &shown;
        shown.setWantsKeyboardFocus (false);
        shown.addKeyListener (this);
        field->setExplicitFocusOrder (1);
        field->addKeyListener (this);
        return true;
    }

    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override
    {
        if (origin == dialog.getComponent())
            return typeAhead (key);
        if (key == juce::KeyPress (juce::KeyPress::returnKey))
        {
            completeFileType();
            return false;
        }
        if (key != juce::KeyPress (juce::KeyPress::downKey) || list == nullptr ||
            list->getModel() == nullptr || list->getModel()->getNumRows() == 0)
            return false;
        if (list->getNumSelectedRows() == 0)
            list->selectRow (0);
        list->grabKeyboardFocus();
        return true;
    }

    // A key that reached the dialog while none of its controls had the focus (its Cancel takes Escape after
    // this). The field's text is replaced by the first key, as when it gets the focus, and not again when the
    // focus comes.
    bool typeAhead (const juce::KeyPress& key)
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        if (field == nullptr || (focused != nullptr && dialog->isParentOf (focused)))
            return false;
        if (key == juce::KeyPress (juce::KeyPress::returnKey))
        {
            // The field's own Return: the dialog's OK hears of a name typed only a turn later, and would
            // still be disabled for a file to open.
            completeFileType();
            return field->keyPressed (key);
        }
        const auto modifiers = key.getModifiers();
        const auto editsText = key.getTextCharacter() >= ' ' ||
                               key.isKeyCode (juce::KeyPress::backspaceKey) ||
                               key.isKeyCode (juce::KeyPress::deleteKey);
        if (!editsText || modifiers.isCtrlDown() || modifiers.isAltDown())
            return false;

        if (!typedAhead)
        {
            field->selectAll();
            field->setSelectAllWhenFocused (false);
            typedAhead = true;
        }
        return field->keyPressed (key);
    }

    // A bank saved under a typed name was written with ".xml" added: that name typed again to open it,
    // without the file type, finds the file, as it is listed. A file of exactly the name typed comes first.
    void completeFileType()
    {
        auto* browser = dynamic_cast<juce::FileBrowserComponent*> (field->getParentComponent());
        if (browser == nullptr || browser->isSaveMode() || field->getText().isEmpty())
            return;
        const auto typed = browser->getSelectedFile (0);
        if (!typed.exists() && typed.getSiblingFile (typed.getFileName() + ".xml").existsAsFile())
            field->setText (field->getText() + ".xml", false);
    }

    juce::Component::SafePointer<juce::Component> dialog;
    juce::Component::SafePointer<juce::TextEditor> field;
    juce::Component::SafePointer<juce::ListBox> list;
    juce::Component::SafePointer<juce::Component> lastFocused;
    bool typedAhead = false;
};
} // namespace

namespace BankFileDialogs
{
juce::File chooseFileToSave (const juce::String& title, const juce::File& proposal)
{
    // Lives as long as the dialog's modal loop.
    const ChooserKeys keys;
    juce::FileChooser chooser (title, proposal, "*.xml");
    return chooser.browseForFileToSave (true) ? chooser.getResult() : juce::File();
}

juce::File chooseFileToOpen (const juce::String& title, const juce::File& folder)
{
    const ChooserKeys keys;
    juce::FileChooser chooser (title, folder, "*.xml");
    return chooser.browseForFileToOpen() ? chooser.getResult() : juce::File();
}

bool confirmReplace (const juce::File& file, juce::Component* shownOver)
{
    return juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::WarningIcon, "File Already Exists",
                                               "There is already a file called " + file.getFullPathName() +
                                                   ", which the bank is saved as. Do you want to replace it?",
                                               "Replace", "Cancel", shownOver);
}
} // namespace BankFileDialogs
