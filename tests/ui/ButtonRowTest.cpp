#include "core/IdentifiersModel.h"
#include "tests/ui/ButtonDescriptions.h"
#include "tests/ui/ViewTestSupport.h"
#include "ui/views/DeviceTreeHelpers.h"
#include "ui/views/SettingsPanelContent.h"

namespace
{
using ButtonRow = SettingsPanel::ContentComponent::ButtonRow;

class ButtonRowTest : public ViewTest
{
protected:
    std::unique_ptr<ButtonRow> makeRow (juce::ValueTree button)
    {
        auto row = std::make_unique<ButtonRow> (button, undoManager);
        row->setSize (222, 22);
        pump();
        return row;
    }

    juce::UndoManager undoManager;
};
} // namespace

TEST_F (ButtonRowTest, BoxesShowTheNodeAndOnlyMomentaryActivateIsCompleted)
{
    struct Case
    {
        const char* what;
        juce::NamedValueSet properties;
        int click, hold;
        bool clickNone, holdNone, holdAlone;
        const char* after;
    };
    const Case cases[] = {
        {"two commands", {{IDs::click, 1}, {IDs::hold, 5}}, 8, 24, true, true, false, "1/5/"},
        {"no click", {{IDs::hold, 5}}, 0, 24, false, true, false, "/5/"},
        {"value 4", {{IDs::click, 4}, {IDs::hold, 4}}, 0, 0, false, false, false, "4/4/"},
        {"momentary click only",
         {{IDs::click, 6}, {IDs::is_momentary, true}},
         momentaryActivateItemId,
         momentaryActivateItemId,
         true,
         true,
         true,
         "6/6/1"},
        {"controller's momentary reset",
         {{IDs::click, 2}, {IDs::hold, 3}, {IDs::is_momentary, true}},
         12,
         16,
         true,
         true,
         true,
         "2/3/1"},
    };

    for (const auto& c : cases)
    {
        juce::ValueTree button (IDs::BUTTON, {{IDs::id, 1}});
        for (const auto& property : c.properties)
            button.setProperty (property.name, property.value, nullptr);

        const auto row = makeRow (button);
        pump();
        EXPECT_EQ (row->getClickBox().getSelectedId(), c.click) << c.what;
        EXPECT_EQ (row->getHoldBox().getSelectedId(), c.hold) << c.what;
        EXPECT_EQ (row->getClickBox().isItemEnabled (noCommandItemId), c.clickNone) << c.what;
        EXPECT_EQ (row->getHoldBox().isItemEnabled (noCommandItemId), c.holdNone) << c.what;
        EXPECT_EQ (row->getClickBox().getWidth() == 0, c.holdAlone) << c.what;
        EXPECT_EQ (row->getHoldBox().getRight(), 222) << c.what;
        EXPECT_EQ (row->getHoldBox().getTooltip(), c.holdAlone ? "Momentoggle" : "Hold") << c.what;
        EXPECT_EQ (describeButton (button), c.after) << c.what;
        EXPECT_EQ (row->getTooltip(), "Middle button");
    }
}

TEST_F (ButtonRowTest, ChoicesWriteTheNodeAndTheRowFollows)
{
    juce::ValueTree button (IDs::BUTTON,
                            {{IDs::id, 0}, {IDs::click, 6}, {IDs::hold, 6}, {IDs::is_momentary, true}});
    auto row = makeRow (button);
    ASSERT_EQ (row->getClickBox().getWidth(), 0);

    undoManager.beginNewTransaction();
    row->getHoldBox().setSelectedId (commandItemId (6, false), juce::sendNotificationSync);
    EXPECT_EQ (describeButton (button), "6/6/0");
    pump();
    EXPECT_EQ (row->getClickBox().getSelectedId(), commandItemId (6, false));
    EXPECT_GT (row->getClickBox().getWidth(), 0);
    EXPECT_EQ (row->getClickBox().getWidth(), row->getHoldBox().getWidth());

    undoManager.beginNewTransaction();
    row->getClickBox().setSelectedId (noCommandItemId, juce::sendNotificationSync);
    EXPECT_EQ (describeButton (button), "/6/");
    EXPECT_EQ (row->getClickBox().getSelectedId(), 0);
    EXPECT_FALSE (row->getClickBox().isItemEnabled (noCommandItemId));

    undoManager.undo();
    EXPECT_EQ (describeButton (button), "6/6/0");
    pump();
    EXPECT_EQ (row->getClickBox().getSelectedId(), commandItemId (6, false));

    // A refresh that arrives after the row has gone is dropped.
    button.setProperty (IDs::click, 1, nullptr);
    row.reset();
    pump();
}
