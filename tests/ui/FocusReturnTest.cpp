#include "ui/views/FocusReturn.h"
#include "tests/support/MessageLoopWaits.h"
#include "tests/support/ServerInput.h"
#include "tests/support/ServerWindows.h"

#include <gtest/gtest.h>

namespace
{
// A row of buttons as the sidebar has them; made anew, another bank's controls may stand before them.
class ControlsOfABank final : public juce::Component
{
public:
    ControlsOfABank (int controlsBefore, juce::String& pressedToUse)
        : pressed (pressedToUse)
    {
        for (auto i = 0; i < controlsBefore; ++i)
            add (std::make_unique<juce::TextButton> ("before " + juce::String (i)), {});
        add (std::make_unique<juce::TextButton> ("load"), "load");
        add (std::make_unique<juce::TextButton> ("save"), "save");
        setSize (80 * buttons.size(), 30);
    }

    juce::Button& button (const juce::String& id) const
    {
        for (auto* b : buttons)
            if (b->getComponentID() == id)
                return *b;
        return *buttons.getFirst();
    }

private:
    void add (std::unique_ptr<juce::TextButton> b, const juce::String& id)
    {
        b->setComponentID (id);
        b->onClick = [this, id = b->getName()] { pressed = id; };
        b->setBounds (80 * buttons.size(), 0, 80, 30);
        addAndMakeVisible (*buttons.add (b.release()));
    }

    juce::String& pressed;
    juce::OwnedArray<juce::TextButton> buttons;
};
} // namespace

// A dialog started from a button takes the focus while the view is made anew, with another control before the
// button: once the dialog has gone, the key the user types goes to the button that started it, found again by
// its ID.
TEST (FocusReturn, ARebuiltViewGivesTheFocusBackToTheControlThatStartedTheDialog)
{
    juce::String pressed;
    juce::DocumentWindow window ("Kestrova", juce::Colours::black, 0, true);
    auto view = std::make_unique<ControlsOfABank> (0, pressed);
    window.setContentNonOwned (view.get(), true);
    window.setBounds (100, 100, 400, 200);
    window.setVisible (true);
    const FocusReturn focusReturn ([&]() -> juce::Component* { return view.get(); });
    ASSERT_TRUE (activateOnServer (window));
    view->button ("load").grabKeyboardFocus();
    // The framework tells of the focus in a later turn, to every listener at once.
    struct Told final : juce::FocusChangeListener
    {
        void globalFocusChanged (juce::Component* focused) override { last = focused; }
        juce::Component* last = nullptr;
    } told;
    juce::Desktop::getInstance().addFocusChangeListener (&told);
    ASSERT_TRUE (messageLoop::runUntil ([&] { return told.last == &view->button ("load"); }));
    juce::Desktop::getInstance().removeFocusChangeListener (&told);

    {
        juce::DocumentWindow dialog ("Load New Preset Bank", juce::Colours::grey, 0, true);
        dialog.setBounds (150, 150, 200, 100);
        dialog.setVisible (true);
        ASSERT_TRUE (activateOnServer (dialog));

        view = std::make_unique<ControlsOfABank> (1, pressed);
        window.setContentNonOwned (view.get(), true);
    }

    ASSERT_TRUE (messageLoop::runUntil ([&] { return window.getPeer()->isFocused(); }))
        << "the window manager gave the window no focus";
    typeKeysOnServer ({"Return"});
    EXPECT_TRUE (messageLoop::runUntil ([&] { return pressed.isNotEmpty(); }));
    EXPECT_EQ (pressed, "load");
}
