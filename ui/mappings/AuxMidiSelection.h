#pragma once

#include "ui/mappings/ButtonRowLookAndFeel.h"
#include "ui/widgets/PulsingComponent.h"

#include <functional>
#include <memory>

// The MIDI message a mapping sends besides its plug-in target, stored as "aux_midi" and shown as
// the CC number, the note, "PB" or a MIDI icon. Pulses while the mapping waits for MIDI learn.
// Writes nothing through the undo manager.
class AuxMidiSelection : public juce::Component,
                         public juce::SettableTooltipClient,
                         private juce::ValueTree::Listener
{
public:
    explicit AuxMidiSelection (juce::ValueTree mapping);
    ~AuxMidiSelection() override;

    class LookAndFeel : public ButtonRowLookAndFeel
    {
    public:
        LookAndFeel() = default;
        void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                             bool shouldDrawButtonAsDown) override;
    };

    void resized() override;

    // Handles an item of the menu; 0 is a dismissed menu.
    std::function<void (int)> onMenuResult;

    juce::Button& getButton() noexcept { return *button; }
    const juce::PopupMenu& getMenu() const noexcept { return menu; }
    bool isPulsing() const noexcept { return pulse != nullptr; }

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;

    void initializeButton();
    static std::unique_ptr<juce::Button> createButton (const juce::ValueTree& mapping);
    void handleMenuResult (int id);
    void tickMenuItem (int itemId);
    void setMenuItemEnabled (int itemId, bool enabled);
    void updatePulse();

    juce::ValueTree mapping;
    LookAndFeel buttonLookAndFeel;
    std::unique_ptr<juce::Button> button;
    juce::PopupMenu menu;
    std::unique_ptr<PulsingComponent> pulse;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AuxMidiSelection)
};
