#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// The keyboard's way through an area: Tab and Shift+Tab reach its controls in reading order, given by
// the explicit focus order of the area's parts and top to bottom, left to right within each; while
// something is shown over the area, only that thing's controls. Viewports are passed through to the
// controls they show. Moving by it marks the control reached.
// A click reaches no control by it: a click beside the controls leaves the focus with the window.
class ReadingOrder : public juce::ComponentTraverser
{
public:
    // The area moved through, and what covers it (none: the area itself is moved through).
    ReadingOrder (juce::Component& area, juce::Component* cover);

    juce::Component* getDefaultComponent (juce::Component*) override { return nullptr; }
    juce::Component* getNextComponent (juce::Component* current) override;
    juce::Component* getPreviousComponent (juce::Component* current) override;
    std::vector<juce::Component*> getAllComponents (juce::Component* parent) override;

    // Focuses the first control, or the last, as a Tab from outside the area does.
    bool enter (bool first);

private:
    juce::Component* step (juce::Component* current, int direction);

    juce::Component& area;
    juce::Component* const cover;
};

// What Space or Return does to the control that has the focus: presses a button (Return presses it by
// itself), opens the list of a combo box and the editor of an editable label, which F2 opens too.
// False when the control takes no press.
bool pressControl (juce::Component& control, const juce::KeyPress& key);
