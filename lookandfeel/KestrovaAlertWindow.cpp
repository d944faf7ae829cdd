#include "lookandfeel/KestrovaAlertWindow.h"

#include "lookandfeel/KestrovaLookAndFeel.h"

#include <algorithm>

namespace
{
constexpr int maxMovesTakenBack = 8;

// The keys whose press or release can answer an alert: Return and Escape, space on a focused button, and
// the letters and digits that buttons take as shortcuts.
const std::vector<int>& answeringKeys()
{
    static const auto keys = []
    {
        std::vector<int> all{juce::KeyPress::returnKey, juce::KeyPress::escapeKey, juce::KeyPress::spaceKey};
        for (auto letter = 'a'; letter <= 'z'; ++letter)
            all.push_back (letter);
        for (auto digit = '0'; digit <= '9'; ++digit)
            all.push_back (digit);
        return all;
    }();
    return keys;
}

// A letter's key is one key, whatever case it types.
int keyOf (const juce::KeyPress& key)
{
    return (int) juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) key.getKeyCode());
}

juce::Component* componentToCentreOver (juce::Component* shownFor)
{
    return shownFor != nullptr ? shownFor : KestrovaAlertWindow::findMainWindow();
}

// Tab and Shift+Tab move through the alert's controls as the framework's order has them; the focus given to
// the alert itself goes to its default button.
class DefaultButtonFirst final : public juce::KeyboardFocusTraverser
{
public:
    explicit DefaultButtonFirst (const KestrovaAlertWindow& alertToFocus)
        : alert (alertToFocus)
    {
    }

    juce::Component* getDefaultComponent (juce::Component* parent) override
    {
        if (auto* button = alert.getDefaultButton(); button != nullptr && button->isShowing() &&
                                                     button->isEnabled() && button->getWantsKeyboardFocus())
            return button;
        return KeyboardFocusTraverser::getDefaultComponent (parent);
    }

private:
    const KestrovaAlertWindow& alert;
};
} // namespace

KestrovaAlertWindow::KestrovaAlertWindow (const juce::String& title, const juce::String& message,
                                          juce::MessageBoxIconType iconType,
                                          juce::Component* shownForComponent)
    : juce::AlertWindow (title, message, iconType, componentToCentreOver (shownForComponent))
    , shownFor (componentToCentreOver (shownForComponent))
{
    if (shownFor != nullptr)
    {
        followedWindow = shownFor->getTopLevelComponent();
        followedWindow->addComponentListener (this);
    }
    KestrovaLookAndFeel::showFocusMarks (*this, true);
}

KestrovaAlertWindow::~KestrovaAlertWindow()
{
    for (auto* child : getChildren())
        child->removeKeyListener (this);
    if (followedWindow != nullptr)
        followedWindow->removeComponentListener (this);
}

juce::Button* KestrovaAlertWindow::getDefaultButton() const
{
    // The alert's buttons are its text buttons; the framework lays them out left to right.
    std::vector<juce::TextButton*> buttons;
    for (auto* child : getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            buttons.push_back (button);

    const auto answersReturn = [] (const juce::TextButton* button)
    { return button->isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::returnKey)); };
    if (const auto found = std::find_if (buttons.begin(), buttons.end(), answersReturn);
        found != buttons.end())
        return *found;

    const auto leftmost = std::min_element (buttons.begin(), buttons.end(),
                                            [] (auto* a, auto* b) { return a->getX() < b->getX(); });
    return leftmost != buttons.end() ? *leftmost : nullptr;
}

std::unique_ptr<juce::ComponentTraverser> KestrovaAlertWindow::createKeyboardFocusTraverser()
{
    return std::make_unique<DefaultButtonFirst> (*this);
}

bool KestrovaAlertWindow::keyStateChanged (bool)
{
    const auto returnDown = juce::KeyPress::isKeyCurrentlyDown (juce::KeyPress::returnKey);
    const auto returnChanged = returnDown != returnHeld;
    returnHeld = returnDown;
    // The buttons' shortcuts, which click on the release of a key they saw down, never see one from before.
    return isKeyFromBeforeDown() || returnChanged;
}

bool KestrovaAlertWindow::keyPressed (const juce::KeyPress& key)
{
    return isFromBefore (key) || juce::AlertWindow::keyPressed (key);
}

void KestrovaAlertWindow::visibilityChanged()
{
    juce::AlertWindow::visibilityChanged();
    if (!isVisible())
        return;

    keysFromBefore.clear();
    for (const auto key : answeringKeys())
        if (juce::KeyPress::isKeyCurrentlyDown (key))
            keysFromBefore.push_back (key);

    // Each control the keys reach shows the mark when it has the focus, the default button from the start.
    for (auto* child : getChildren())
        if (child->getWantsKeyboardFocus())
        {
            child->setHasFocusOutline (true);
            child->addKeyListener (this);
        }
    centreOverShownFor();
}

void KestrovaAlertWindow::moved()
{
    juce::AlertWindow::moved();
    if (draggedByUser || !centredAt.has_value() || getPosition() == *centredAt)
        return;

    // Once the window manager has held the keys or the pointer, a move to a place the alert did not ask for
    // is the user's: its keyboard move and an Alt+drag are told only after it has let them go. A place the
    // alert was centred at before is the window manager answering late while the alert follows its window. A
    // button held is a user's drag too.
    const auto askedFor =
        std::find (placesAskedFor.begin(), placesAskedFor.end(), getPosition()) != placesAskedFor.end();
    if ((heldByWindowManager && !askedFor) ||
        juce::ModifierKeys::getCurrentModifiersRealtime().isAnyMouseButtonDown())
    {
        draggedByUser = true;
        return;
    }
    // Once the framework has done with the move that told of it.
    if (movesTakenBack < maxMovesTakenBack)
        triggerAsyncUpdate();
}

void KestrovaAlertWindow::windowManagerHeldInput()
{
    heldByWindowManager = true;
}

void KestrovaAlertWindow::mouseDrag (const juce::MouseEvent& event)
{
    draggedByUser = true;
    juce::AlertWindow::mouseDrag (event);
}

juce::Component* KestrovaAlertWindow::findMainWindow()
{
    for (auto index = 0; index < juce::TopLevelWindow::getNumTopLevelWindows(); ++index)
        if (auto* window = juce::TopLevelWindow::getTopLevelWindow (index);
            window->isShowing() && dynamic_cast<juce::AlertWindow*> (window) == nullptr)
            return window;
    return nullptr;
}

void KestrovaAlertWindow::componentMovedOrResized (juce::Component&, bool, bool)
{
    centreOverShownFor();
}

void KestrovaAlertWindow::componentVisibilityChanged (juce::Component&)
{
    centreOverShownFor();
}

void KestrovaAlertWindow::componentBeingDeleted (juce::Component& component)
{
    component.removeComponentListener (this);
    followedWindow = nullptr;
}

bool KestrovaAlertWindow::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    return isFromBefore (key);
}

bool KestrovaAlertWindow::keyStateChanged (bool, juce::Component*)
{
    return isKeyFromBeforeDown();
}

bool KestrovaAlertWindow::isKeyFromBeforeDown()
{
    std::erase_if (keysFromBefore, [] (int key) { return !juce::KeyPress::isKeyCurrentlyDown (key); });
    return !keysFromBefore.empty();
}

bool KestrovaAlertWindow::isFromBefore (const juce::KeyPress& key)
{
    return isKeyFromBeforeDown() &&
           std::find (keysFromBefore.begin(), keysFromBefore.end(), keyOf (key)) != keysFromBefore.end();
}

void KestrovaAlertWindow::handleAsyncUpdate()
{
    const auto before = getPosition();
    centreOverShownFor();
    if (getPosition() != before)
        ++movesTakenBack;
}

void KestrovaAlertWindow::centreOverShownFor()
{
    if (draggedByUser || shownFor == nullptr || !shownFor->isShowing() || !isVisible())
        return;
    // Not a move to take back.
    centredAt.reset();
    centreAroundComponent (shownFor, getWidth(), getHeight());
    centredAt = getPosition();
    if (std::find (placesAskedFor.begin(), placesAskedFor.end(), *centredAt) == placesAskedFor.end())
        placesAskedFor.push_back (*centredAt);
}
