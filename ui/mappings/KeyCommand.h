#pragma once

#include "platform/input/Keyboard.h"
#include "ui/mappings/ButtonRowLookAndFeel.h"
#include "ui/widgets/PulsingComponent.h"

#include <memory>

// The key press a mapping sends to the foreground application. A click on "Key" starts learning:
// the next key typed anywhere on the desktop is stored as "key_command", one undo step. A second
// click clears the key; a mouse-down elsewhere ends learning and keeps it.
class KeyCommand : public juce::Component,
                   public juce::SettableTooltipClient,
                   private juce::ValueTree::Listener
{
public:
    KeyCommand (juce::ValueTree mapping, juce::UndoManager& undoManager);
    ~KeyCommand() override;

    class LookAndFeel : public ButtonRowLookAndFeel
    {
    public:
        LookAndFeel() = default;
        juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
        // A key's name stays on one line, squeezed if it must be: "ctrl +" over "K" reads as two keys.
        void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                             bool shouldDrawButtonAsDown) override;
    };

    // While learning, every press anywhere in the application arrives here.
    void mouseDown (const juce::MouseEvent&) override;
    void resized() override;
    void visibilityChanged() override;

    juce::TextButton& getButton() noexcept { return button; }
    // The width a learnt key's name needs on one line at the height, within a limit; 0 without a key.
    int getLabelWidth (int height);
    bool isLearning() const noexcept { return keyboardListener != nullptr; }
    // Why the stored key cannot be typed on this desktop, shown as the button's tooltip; empty when it
    // can, or when there is none.
    juce::String getProblem() const;
    // The line that tells it without hovering, for the editor to place beside the key command: shown
    // while there is a problem and the key command shows.
    juce::Label& getProblemLine() noexcept { return problemLine; }
    // The problem line's height: room for its text on two lines.
    static constexpr int problemLineHeight = 32;

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;

    void updateButton();
    void updateProblemLine();
    void stopListening();
    void capture (const juce::KeyPress& key);
    void storeKey (const juce::KeyPress& key);

    juce::ValueTree mapping;
    juce::UndoManager& undoManager;
    LookAndFeel buttonLookAndFeel;
    juce::TextButton button{"Key"};
    juce::Label problemLine;
    std::unique_ptr<keyboard::KeyboardListenerHandle> keyboardListener;
    std::unique_ptr<PulsingComponent> pulse;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyCommand)
};
