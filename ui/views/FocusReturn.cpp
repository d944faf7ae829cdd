#include "ui/views/FocusReturn.h"

#include "lookandfeel/KestrovaLookAndFeel.h"

#include <algorithm>

namespace
{
std::vector<juce::Component*> controlsOf (juce::Component& view)
{
    auto traverser = view.createKeyboardFocusTraverser();
    return traverser != nullptr ? traverser->getAllComponents (&view) : std::vector<juce::Component*>{};
}
} // namespace

FocusReturn::FocusReturn (std::function<juce::Component*()> view)
    : currentView (std::move (view))
{
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

FocusReturn::~FocusReturn()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    if (windowListened != nullptr)
        windowListened->removeKeyListener (this);
}

bool FocusReturn::keyStateChanged (bool, juce::Component*)
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    // Keys reach the window while nothing has the focus when the framework missed the focus coming back.
    if (focused == nullptr)
    {
        if (auto* view = currentView())
            giveBack (*view);
    }
    else if (focused != previousFocus.getComponent())
    {
        globalFocusChanged (focused);
    }
    return false;
}

void FocusReturn::globalFocusChanged (juce::Component* focused)
{
    auto* view = currentView();
    if (view == nullptr)
        return;

    auto* window = view->getTopLevelComponent();
    if (window != windowListened.getComponent())
    {
        if (windowListened != nullptr)
            windowListened->removeKeyListener (this);
        windowListened = window;
        window->addKeyListener (this);
    }
    const auto inWindow = focused != nullptr && (focused == window || window->isParentOf (focused));
    const auto cameBack = inWindow && !previousInWindow;
    const auto fromLastControl = previousInWindow && previousFocus != nullptr && lastControl != nullptr &&
                                 (previousFocus == lastControl || lastControl->isParentOf (previousFocus));
    // The view was rebuilt, the control with the focus gone with it, while the window has the focus.
    const auto rebuiltUnderTheFocus = lastPlace.has_value() && lastView != view &&
                                      (focused == nullptr || focused == window) &&
                                      window->getPeer() != nullptr && window->getPeer()->isFocused();
    previousFocus = focused;
    previousInWindow = inWindow;

    // A click chooses where the focus goes.
    if (juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
        return;

    if (rebuiltUnderTheFocus)
    {
        giveBack (*view);
        return;
    }
    if (!inWindow)
        return;

    if (focused == window)
    {
        // Back from a dialog, or taken by the window from its own control, which still stands.
        if (cameBack || (fromLastControl && lastControl->isShowing()))
        {
            giveBack (*view);
            return;
        }
        // The focus rests with the window, as after a click beside the controls: a dialog started from
        // there gives it back to the window.
        lastControl = nullptr;
        lastPlace.reset();
        return;
    }

    if (!view->isParentOf (focused))
        return;
    // The window gave it to a control it remembered from before the dialog.
    if (cameBack && lastControl != nullptr && lastControl->isShowing() &&
        focused != lastControl.getComponent() && !lastControl->isParentOf (focused))
    {
        giveBack (*view);
        return;
    }
    remember (*view, *focused);
}

void FocusReturn::remember (juce::Component& view, juce::Component& focused)
{
    const auto controls = controlsOf (view);
    for (auto* c = &focused; c != nullptr && c != &view; c = c->getParentComponent())
        if (const auto found = std::find (controls.begin(), controls.end(), c); found != controls.end())
        {
            lastControl = c;
            lastView = &view;
            lastPlace = (std::size_t) std::distance (controls.begin(), found);
            lastId = c->getComponentID();
            marksShown = KestrovaLookAndFeel::areFocusMarksShown (*c);
            return;
        }
}

void FocusReturn::giveBack (juce::Component& view)
{
    // Only into a window that has the server's focus: asking the server for it would race the window
    // manager, which gives it back by itself.
    if (auto* peer = view.getPeer(); peer == nullptr || !peer->isFocused())
        return;

    auto* control = lastControl.getComponent();
    if (control == nullptr || !control->isShowing())
    {
        const auto controls = controlsOf (view);
        if (!lastPlace.has_value() || controls.empty())
            return;
        const auto sameId =
            std::find_if (controls.begin(), controls.end(),
                          [this] (auto* c) { return lastId.isNotEmpty() && c->getComponentID() == lastId; });
        control = sameId != controls.end() ? *sameId : controls[std::min (*lastPlace, controls.size() - 1)];
    }

    if (marksShown)
        KestrovaLookAndFeel::showFocusMarks (view, true);
    control->grabKeyboardFocus();
}
