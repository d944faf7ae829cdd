#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <vector>

// Every alert and question of the program. Its default button, the one Return answers (else its only
// button, else its first), holds the keyboard focus from the moment the alert opens and shows the focus
// mark, as every button of the alert does when it has the focus: a focused button clicks itself on Return
// before the alert looks up its shortcuts, so the default and the focus must be one button.
// It opens centred over the component it is shown for, or over the program's first window when it is shown
// for none, and stays centred over it while that window moves (the window manager still placing a window
// just shown), until the user moves the alert. A window manager that takes the alert on while it is being
// laid out can put it elsewhere (the screen's corner): a move made with no mouse button held before the
// window manager has held the keys or the pointer, which it does to move the alert for the user, is taken
// back; from then on the alert stays where the user puts it, by a drag or by the window manager's keyboard
// move. Only a press made while it is open answers it: a key already down when it opened (the Q of Ctrl+Q, or
// a Return that chose the command asking) neither clicks a button nor triggers a shortcut, also as it
// repeats, until it has been let go. Message thread.
class KestrovaAlertWindow : public juce::AlertWindow,
                            private juce::ComponentListener,
                            private juce::KeyListener,
                            private juce::AsyncUpdater
{
public:
    KestrovaAlertWindow (const juce::String& title, const juce::String& message, juce::MessageBoxIconType,
                         juce::Component* shownFor = nullptr);
    ~KestrovaAlertWindow() override;

    // The button that has the focus when the alert opens; null for an alert without buttons.
    juce::Button* getDefaultButton() const;

    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;
    // Return answers with the focused button, by that button's own key press, or with the default button
    // when the focus is on no button. Left to the default's shortcut, which answers when the key is
    // released, it would answer with the default whichever button the user has moved the focus to.
    bool keyStateChanged (bool isKeyDown) override;
    bool keyPressed (const juce::KeyPress&) override;
    void visibilityChanged() override;
    void moved() override;
    void mouseDrag (const juce::MouseEvent&) override;
    // Told by the program when the window manager has taken the alert's keyboard focus or pointer with a
    // hold of its own, as it does to move the alert for the user.
    void windowManagerHeldInput();

    // The window alerts shown for no component are centred over: the first window the program opened
    // that shows and is no alert; null when there is none.
    static juce::Component* findMainWindow();

private:
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void componentVisibilityChanged (juce::Component&) override;
    void componentBeingDeleted (juce::Component&) override;
    // Heard by each control before the control itself: the press of a key down since before the alert
    // opened goes no further.
    bool keyPressed (const juce::KeyPress&, juce::Component*) override;
    bool keyStateChanged (bool isKeyDown, juce::Component*) override;
    void handleAsyncUpdate() override;
    void centreOverShownFor();
    // Whether a key that was down when the alert opened still is; the keys let go since are forgotten.
    bool isKeyFromBeforeDown();
    bool isFromBefore (const juce::KeyPress&);

    juce::Component::SafePointer<juce::Component> shownFor;
    juce::Component::SafePointer<juce::Component> followedWindow;
    bool draggedByUser = false;
    bool heldByWindowManager = false;
    // Where the alert was last centred, and how often a move away from there was taken back: a window
    // manager that insists on its own place is let be.
    std::optional<juce::Point<int>> centredAt;
    int movesTakenBack = 0;
    // Every place the alert was centred at.
    std::vector<juce::Point<int>> placesAskedFor;
    bool returnHeld = false;
    // The keys that can answer (Return, Escape, space, letters, digits) that were down when the alert opened.
    std::vector<int> keysFromBefore;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestrovaAlertWindow)
};
