#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

// Gives the keyboard focus back to the view's control that had it last when the focus comes back to the
// window from a dialog or question over it (a bank saved or loaded, an alert closed). The framework's
// window would keep the focus for itself, or give it to a control it remembers from before: it forgets
// the control when a dialog takes the focus before the window hears that it lost it, and the control is
// gone when the view is rebuilt meanwhile (a bank loaded); a rebuilt view gives the focus to its control
// with the same component ID, else to the control at the same place in its order of controls, which are
// those its focus traverser reaches (a place another bank's controls, or those still being built, can
// move). A click that chooses another control keeps it, and a key typed before the framework has told of
// the focus goes to the control the focus is given back to. Message thread.
class FocusReturn : private juce::FocusChangeListener, private juce::KeyListener
{
public:
    // The view whose controls are followed: the one the function gives at the time, or none.
    explicit FocusReturn (std::function<juce::Component*()> currentView);
    ~FocusReturn() override;

private:
    void globalFocusChanged (juce::Component* focused) override;
    bool keyPressed (const juce::KeyPress&, juce::Component*) override { return false; }
    // The framework tells of a focus change in a later turn of the message loop than the change: a key the
    // window receives meanwhile settles where the focus goes first.
    bool keyStateChanged (bool isKeyDown, juce::Component* origin) override;
    // Keeps the control the focused component belongs to (a label's editor belongs to the label), and its
    // place.
    void remember (juce::Component& view, juce::Component& focused);
    void giveBack (juce::Component& view);

    std::function<juce::Component*()> currentView;
    juce::Component::SafePointer<juce::Component> lastControl;
    std::optional<std::size_t> lastPlace;
    juce::String lastId;
    juce::Component::SafePointer<juce::Component> lastView;
    bool marksShown = false;
    juce::Component::SafePointer<juce::Component> previousFocus;
    bool previousInWindow = false;
    juce::Component::SafePointer<juce::Component> windowListened;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FocusReturn)
};
