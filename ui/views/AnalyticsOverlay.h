#pragma once

#include "lookandfeel/KestrovaLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Asks once whether anonymous usage data may be collected; each answer writes "analytics_enabled",
// without undo, and the main view then removes the overlay.
class AnalyticsOverlay : public juce::Component
{
public:
    explicit AnalyticsOverlay (juce::ValueTree state);
    ~AnalyticsOverlay() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    struct LookAndFeel : KestrovaLookAndFeel
    {
        LookAndFeel() = default;
        explicit LookAndFeel (float maximumFontHeight)
            : maxFontHeight (maximumFontHeight)
        {
        }

        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                                   bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;

        float maxFontHeight = 16.0f;
    };

    static inline const juce::String titleText{"Help us improve!"};
    static inline const juce::String explanationText{
        juce::CharPointer_UTF8 ("In order to help us prioritize features, we\xe2\x80\x99"
                                "d like to collect some anonymous usage data from the app")};

private:
    LookAndFeel lookAndFeel{16.0f};
    LookAndFeel yesLookAndFeel{18.0f};
    LookAndFeel noLookAndFeel{14.0f};
    juce::ValueTree state;
    juce::Rectangle<int> titleBounds;
    juce::Rectangle<int> textBounds;
    juce::TextButton yesButton{"Yes, I want to help!"};
    juce::TextButton noButton{"No, don't collect my data"};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnalyticsOverlay)
};
