#include "tests/support/ServerInput.h"
#include "tests/support/ServerWindows.h"
#include "ui/views/SidebarView.h"

#include <gtest/gtest.h>

namespace
{
// Presses the keys in the menu once it shows on the server, as its window receives them.
class KeysIntoTheMenu final : private juce::Timer
{
public:
    explicit KeysIntoTheMenu (std::vector<juce::KeyPress> keysToPress)
        : keys (std::move (keysToPress))
    {
        startTimer (20);
    }

private:
    void timerCallback() override
    {
        auto* menu = juce::ModalComponentManager::getInstance()->getModalComponent (0);
        if (menu == nullptr || menu->getPeer() == nullptr || !isMappedOnServer (*menu))
            return;
        stopTimer();
        for (const auto& key : keys)
            menu->getPeer()->handleKeyPress (key);
    }

    std::vector<juce::KeyPress> keys;
};
} // namespace

// The sidebar's load menu opened from the keyboard, with the mouse resting away from it: Return alone
// takes "Load new", Down moves to "Add to bank", Escape takes nothing.
TEST (LoadMenuKeys, ReturnAloneTakesTheFirstItem)
{
    const juce::KeyPress down (juce::KeyPress::downKey), enter (juce::KeyPress::returnKey),
        escape (juce::KeyPress::escapeKey);
    struct Case
    {
        const char* what;
        std::vector<juce::KeyPress> keys;
        int item;
    };
    for (const auto& [what, keys, item] :
         {Case{"Return", {enter}, 1}, Case{"Down, Return", {down, enter}, 2}, Case{"Escape", {escape}, 0}})
    {
        SCOPED_TRACE (what);
        // The menu opens at the pointer: in the screen's far corner, the menu opens beside it, not under it.
        const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
        movePointerOnServer (screen.getBottomRight() - juce::Point<int> (1, 1));
        const KeysIntoTheMenu user (keys);
        EXPECT_EQ (SidebarView::showLoadMenu(), item);
    }
}
