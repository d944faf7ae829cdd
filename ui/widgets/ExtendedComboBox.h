#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// A combo box that repaints as the mouse enters or leaves it or its label, so the look-and-feel's
// hover colour shows at once. From the keyboard, Space and Return open its list; the arrow keys are
// left to the window's shortcuts (the previous and next preset), so that they never change the choice.
// A click opens the list a turn of the message loop later, which on a busy machine can be long after
// the user has started typing into it: keys typed while the list is on its way are kept and handed to
// the list when it shows.
class ExtendedComboBox : public juce::ComboBox
{
public:
    ExtendedComboBox();
    ~ExtendedComboBox() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void showPopup() override;

    // Whether its list has been asked for and has not shown yet: the keys typed now are meant for it.
    bool isWaitingForItsList() const noexcept { return isPopupActive() && !listShown; }

private:
    bool listShown = false;
    std::vector<juce::KeyPress> typedAhead;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExtendedComboBox)
};
