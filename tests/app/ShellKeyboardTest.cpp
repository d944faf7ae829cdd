#include "processor/PresetBank.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/app/ShellDesktop.h"
#include "ui/views/PresetTreeView.h"
#include "ui/views/SidebarView.h"

// The main window driven as a user drives it: keys typed through the X server into whatever the
// window manager has given the focus, under openbox.

namespace
{
juce::String idAt (const juce::ValueTree& bank, int index)
{
    return bank.getChild (index)[IDs::id].toString();
}
} // namespace

TEST_F (MainWindow, HomeEndAndThePageKeysMoveThroughThePresetList)
{
    openForTheKeyboard();
    if (HasFatalFailure())
        return;
    auto bank = processor().getCurrentPresetBank();
    while (bank.getNumChildren() < 60)
        bank.appendChild (createPresetTree ("Page " + juce::String (bank.getNumChildren())), nullptr);
    bank.setProperty (IDs::selected_id, idAt (bank, 0), nullptr);
    messageLoop::deliverPosted (2);

    auto& list = mainView().getSidebar().getPresetTree().getTreeView();
    list.grabKeyboardFocus();
    ASSERT_TRUE (list.hasKeyboardFocus (false));
    const auto page = list.getViewport()->getMaximumVisibleHeight() / 25;
    ASSERT_GT (page, 1);

    struct Case
    {
        const char* key;
        int index;
    };
    for (const auto& c : {Case{"End", 59}, Case{"Home", 0}, Case{"Next", page}, Case{"Next", 2 * page},
                          Case{"Prior", page}, Case{"Prior", 0}, Case{"Prior", 0}})
    {
        SCOPED_TRACE (juce::String (c.key) + " to " + juce::String (c.index));
        shellTypeChord ({c.key});
        EXPECT_TRUE (messageLoop::runUntil ([&] { return bank[IDs::selected_id] == idAt (bank, c.index); }))
            << "the current preset is " << bank[IDs::selected_id].toString();
        // The new current preset is in sight, and the list keeps the focus.
        auto* row = list.getRootItem()->getSubItem (c.index);
        ASSERT_NE (row, nullptr);
        EXPECT_TRUE (messageLoop::runUntil (
            [&]
            {
                const auto view = list.getViewport()->getViewArea();
                const auto position = row->getItemPosition (false);
                return view.getY() <= position.getY() && position.getBottom() <= view.getBottom();
            }));
        EXPECT_TRUE (list.hasKeyboardFocus (false));
    }
}
