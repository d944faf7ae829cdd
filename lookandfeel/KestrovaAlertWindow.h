#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// Every alert and question of the program. Its default button, the one Return answers (else its only
// button, else its first), holds the keyboard focus from the moment the alert opens and shows the focus
// mark, as every button of the alert does when it has the focus: a focused button clicks itself on Return
// before the alert looks up its shortcuts, so the default and the focus must be one button.
// It opens centred over the component it is shown for, or over the program's first window when it is shown
// for none, and stays centred over it while that window moves (the window manager still placing a window
// just shown), until the user drags the alert away. A window manager that takes the alert on while it is
// being laid out can put it elsewhere (the screen's corner): a move made while no mouse button is held,
// which no user made, is taken back. Message thread.
class KestrovaAlertWindow : public juce::AlertWindow,
                            private juce::ComponentListener,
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
    void visibilityChanged() override;
    void moved() override;
    void mouseDrag (const juce::MouseEvent&) override;

    // The window alerts shown for no component are centred over: the first window the program opened
    // that shows and is no alert; null when there is none.
    static juce::Component* findMainWindow();

private:
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void componentVisibilityChanged (juce::Component&) override;
    void componentBeingDeleted (juce::Component&) override;
    void handleAsyncUpdate() override;
    void centreOverShownFor();

    juce::Component::SafePointer<juce::Component> shownFor;
    juce::Component::SafePointer<juce::Component> followedWindow;
    bool draggedByUser = false;
    // Where the alert was last centred, and how often a move away from there was taken back: a window
    // manager that insists on its own place is let be.
    std::optional<juce::Point<int>> centredAt;
    int movesTakenBack = 0;
    bool returnHeld = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestrovaAlertWindow)
};
