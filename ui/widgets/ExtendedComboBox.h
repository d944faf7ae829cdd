#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A combo box that repaints as the mouse enters or leaves it or its label, so the look-and-feel's
// hover colour shows at once. From the keyboard, Space and Return open its list; the arrow keys are
// left to the window's shortcuts (the previous and next preset), so that they never change the choice.
class ExtendedComboBox : public juce::ComboBox
{
public:
    ExtendedComboBox();
    ~ExtendedComboBox() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExtendedComboBox)
};
