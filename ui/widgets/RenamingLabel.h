#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A name the user edits in place. A click opens the editor as the label is set up to; reaching the
// label with Tab only focuses it, so that the next keys typed are not taken for a new name. Return,
// Space or F2 open the editor then.
class RenamingLabel : public juce::Label
{
public:
    RenamingLabel() = default;

    void focusGained (FocusChangeType) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RenamingLabel)
};
