#pragma once

#include "ui/views/HeaderLookAndFeel.h"
#include "ui/widgets/ExtendedComboBox.h"
#include "ui/widgets/PulsingComponent.h"

#include <array>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

// The item the box of a preset's MIDI setting selects: the stored value plus one. An absent channel
// reads 0; an absent bank or program, or any value outside its range, selects nothing ("None").
int midiItemId (const juce::ValueTree& preset, const juce::Identifier& property);

// The value a chosen item stores; none for "None" and for nothing selected.
std::optional<int> midiValue (int itemId);

// Whether a press anywhere on the screen closes the popup: not on the icon, whose own click toggles
// it, and not inside the popup.
bool shouldHidePopup (juce::Point<int> press, juce::Rectangle<int> iconScreenBounds,
                      juce::Rectangle<int> popupScreenBounds);

// The header's MIDI icon and the small window it opens, in which the preset's MIDI channel, bank and
// program are chosen or learnt from incoming MIDI.
class MidiStuff : public juce::Component, public juce::SettableTooltipClient
{
public:
    static constexpr int noneItemId = std::numeric_limits<int>::max();

    MidiStuff (juce::ValueTree preset, juce::UndoManager& undoManager);
    ~MidiStuff() override;

    void resized() override;
    // While the popup shows, every press anywhere in the application arrives here; one inside the popup
    // hides the keyboard's focus marks there.
    void mouseDown (const juce::MouseEvent&) override;

    // Opens the popup below the icon, its controls marked when the header's are, or closes it.
    void showPopup (bool show);
    bool isPopupShown() const;

    // A borderless always-on-top desktop window of four drop-downs and "Learn". Edits go into the
    // preset with undo; learning is a runtime flag, written without.
    class PopupComponent : public juce::Component, private juce::ValueTree::Listener
    {
    public:
        PopupComponent (juce::ValueTree preset, juce::UndoManager& undoManager);
        ~PopupComponent() override;

        void paint (juce::Graphics&) override;
        void resized() override;
        // Escape closes the popup; Tab moves to the next control and marks it.
        bool keyPressed (const juce::KeyPress&) override;

        std::function<void()> onDismiss;

        struct LookAndFeel : KestrovaLookAndFeel
        {
            LookAndFeel();
            void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool,
                                       bool) override
            {
            }
            void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                                 bool shouldDrawButtonAsDown) override;
        };

        // The boxes in the order Channel, Bank MSB, Bank LSB, Program.
        static const std::array<juce::Identifier, 4>& settings();

        juce::ComboBox& getBox (const juce::Identifier& property);
        juce::TextButton& getLearnButton() noexcept { return learnButton; }
        bool isPulsing() const noexcept { return learnPulse != nullptr; }

    private:
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
        void showStoredValue (std::size_t index);
        void updateLearnPulse();

        juce::ValueTree preset;
        juce::UndoManager& undoManager;
        NoComboBoxIconLookAndFeel comboLookAndFeel;
        std::array<juce::Label, 4> labels;
        std::array<ExtendedComboBox, 4> boxes;
        LookAndFeel buttonLookAndFeel;
        juce::TextButton learnButton{"Learn"};
        std::unique_ptr<PulsingComponent> learnPulse;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PopupComponent)
    };

    juce::DrawableButton& getIconButton() noexcept { return iconButton; }
    PopupComponent& getPopup() noexcept { return popup; }

private:
    juce::DrawableButton iconButton{juce::String(), juce::DrawableButton::ImageOnButtonBackground};
    PopupComponent popup;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiStuff)
};
