#include "ui/widgets/RenamingLabel.h"

void RenamingLabel::focusGained (FocusChangeType)
{
    // The framework's label opens its editor here when Tab brings the focus.
}

void RenamingLabel::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    const SafePointer<RenamingLabel> label (this);
    juce::Label::textEditorReturnKeyPressed (editor);
    takeFocusBack (label);
}

void RenamingLabel::textEditorEscapeKeyPressed (juce::TextEditor& editor)
{
    const SafePointer<RenamingLabel> label (this);
    juce::Label::textEditorEscapeKeyPressed (editor);
    takeFocusBack (label);
}

void RenamingLabel::takeFocusBack (juce::Component::SafePointer<RenamingLabel> label)
{
    // The new name may have rebuilt the view, or its handler put the focus somewhere on purpose.
    if (label == nullptr || !label->isShowing() || getCurrentlyFocusedComponent() != nullptr)
        return;

    juce::Component* taker = label.getComponent();
    // A list takes the focus as a whole, not through its inner parts.
    if (auto* list = label->findParentComponentOfClass<juce::TreeView>();
        !label->getWantsKeyboardFocus() && list)
        taker = list;
    while (taker != nullptr && !taker->getWantsKeyboardFocus())
        taker = taker->getParentComponent();
    if (taker != nullptr)
        taker->grabKeyboardFocus();
}
