#include "ui/views/ReadingOrder.h"

#include "lookandfeel/KestrovaLookAndFeel.h"

#include <algorithm>

ReadingOrder::ReadingOrder (juce::Component& areaToMoveThrough, juce::Component* coveringComponent)
    : area (areaToMoveThrough)
    , cover (coveringComponent)
{
}

std::vector<juce::Component*> ReadingOrder::getAllComponents (juce::Component*)
{
    auto* scope = cover != nullptr ? cover : &area;
    auto controls = juce::KeyboardFocusTraverser().getAllComponents (scope);
    // A viewport would scroll on the arrow keys, which belong to the window's shortcuts; the controls
    // inside it are reached one by one.
    controls.erase (std::remove_if (controls.begin(), controls.end(),
                                    [] (auto* c) { return dynamic_cast<juce::Viewport*> (c) != nullptr; }),
                    controls.end());
    // Each of them shows the look-and-feel's focus mark while the marks are shown.
    for (auto* control : controls)
        control->setHasFocusOutline (true);
    return controls;
}

juce::Component* ReadingOrder::step (juce::Component* current, int direction)
{
    const auto all = getAllComponents (&area);
    if (all.empty())
        return nullptr;

    // From outside the controls (an overlay that has just shown, a control that has gone) the way
    // starts again at an end.
    // The control reached by the keyboard is marked until the next mouse press.
    KestrovaLookAndFeel::showFocusMarks (area, true);

    // A control's own parts (the editor a label opens) stand for the control.
    auto found = all.end();
    for (auto* c = current; c != nullptr && found == all.end(); c = c->getParentComponent())
        found = std::find (all.begin(), all.end(), c);
    if (found == all.end())
        return direction > 0 ? all.front() : all.back();

    const auto size = (int) all.size();
    const auto index = ((int) std::distance (all.begin(), found) + direction + size) % size;
    return all[(std::size_t) index];
}

juce::Component* ReadingOrder::getNextComponent (juce::Component* current)
{
    return step (current, 1);
}

juce::Component* ReadingOrder::getPreviousComponent (juce::Component* current)
{
    return step (current, -1);
}

bool ReadingOrder::enter (bool first)
{
    auto* control = step (nullptr, first ? 1 : -1);
    if (control == nullptr)
        return false;

    control->grabKeyboardFocus();
    return true;
}

bool pressControl (juce::Component& control, const juce::KeyPress& key)
{
    if (auto* label = dynamic_cast<juce::Label*> (&control); label != nullptr &&
                                                             key == juce::KeyPress (juce::KeyPress::F2Key) &&
                                                             label->isEditable() && !label->isBeingEdited())
    {
        label->showEditor();
        return true;
    }

    const auto space = key == juce::KeyPress (juce::KeyPress::spaceKey);
    if (!space && key != juce::KeyPress (juce::KeyPress::returnKey))
        return false;

    if (auto* button = dynamic_cast<juce::Button*> (&control))
    {
        button->triggerClick();
        return true;
    }
    if (auto* box = dynamic_cast<juce::ComboBox*> (&control))
    {
        box->showPopup();
        return true;
    }
    if (auto* label = dynamic_cast<juce::Label*> (&control);
        label != nullptr && label->isEditable() && !label->isBeingEdited())
    {
        label->showEditor();
        return true;
    }
    return false;
}
