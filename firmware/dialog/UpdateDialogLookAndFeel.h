#pragma once

#include "lookandfeel/KestrovaLookAndFeel.h"

// The firmware dialog's button and progress bar: the shared look with a dark bar on the window's
// background and a button text that keeps the look-and-feel's own colours.
class UpdateDialogLookAndFeel : public KestrovaLookAndFeel
{
public:
    UpdateDialogLookAndFeel();

    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateDialogLookAndFeel)
};
