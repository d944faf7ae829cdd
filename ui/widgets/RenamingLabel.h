#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A name the user edits in place. A click opens the editor as the label is set up to; reaching the
// label with Tab only focuses it, so that the next keys typed are not taken for a new name. Return,
// Space or F2 open the editor then. Return or Escape close it with the focus back on the label, or on
// the nearest parent that takes the focus when the label does not (a list renamed from), so that the
// next Tab goes on from there.
class RenamingLabel : public juce::Label
{
public:
    RenamingLabel() = default;

    void focusGained (FocusChangeType) override;

protected:
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;

private:
    // The editor takes the focus with it when it goes.
    static void takeFocusBack (juce::Component::SafePointer<RenamingLabel> label);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RenamingLabel)
};
