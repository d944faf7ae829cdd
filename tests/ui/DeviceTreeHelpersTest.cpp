#include "ui/views/DeviceTreeHelpers.h"
#include "core/IdentifiersBluetooth.h"
#include "core/IdentifiersModel.h"
#include "tests/ui/ButtonDescriptions.h"
#include "ui/views/SidebarLayout.h"

#include <gtest/gtest.h>

namespace
{
juce::ValueTree makeButton (int id, juce::NamedValueSet properties = {})
{
    juce::ValueTree button (IDs::BUTTON, {{IDs::id, id}});
    for (const auto& property : properties)
        button.setProperty (property.name, property.value, nullptr);
    return button;
}

juce::ValueTree makeController()
{
    juce::ValueTree yuvo (IDs::YUVO, {{IDs::address, "aa:bb"}});
    for (auto id = 0; id < 3; ++id)
        yuvo.appendChild (makeButton (id, {{IDs::click, 6}, {IDs::hold, 6}, {IDs::is_momentary, true}}),
                          nullptr);
    return yuvo;
}

} // namespace

TEST (DeviceTreeHelpersTest, ContentHeightCountsSlotsAndOpenSettings)
{
    juce::ValueTree devices (IDs::DEVICES);
    devices.appendChild (juce::ValueTree (IDs::EMPTY_SLOT), nullptr);
    devices.appendChild (juce::ValueTree (IDs::EMPTY_SLOT, {{IDs::settings_visible, true}}), nullptr);
    EXPECT_EQ (deviceTreeContentHeight (devices), 50);

    auto controller = makeController();
    devices.addChild (controller, 0, nullptr);
    devices.removeChild (1, nullptr);
    EXPECT_EQ (deviceTreeContentHeight (devices), 50);
    controller.setProperty (IDs::settings_visible, true, nullptr);
    EXPECT_EQ (deviceTreeContentHeight (devices), 190);
}

TEST (DeviceTreeHelpersTest, BatteryTextTruncatesAndHidesEmptyLevels)
{
    struct Case
    {
        juce::var level;
        const char* text;
    };
    for (const auto& c :
         {Case{{}, ""}, Case{0, ""}, Case{-3.0, ""}, Case{55.9, "55%"}, Case{100, "100%"}, Case{0.5, "0%"}})
        EXPECT_EQ (batteryText (c.level), c.text) << c.level.toString();
}

TEST (DeviceTreeHelpersTest, CommandItemIdsRoundTripAndMatchTheMenu)
{
    struct Case
    {
        int value;
        bool momentary;
        int itemId;
    };
    for (const auto& c : {Case{1, false, 8}, Case{2, false, 12}, Case{3, false, 16}, Case{5, false, 24},
                          Case{6, false, 28}, Case{6, true, 284}, Case{7, false, 32}})
    {
        EXPECT_EQ (commandItemId (c.value, c.momentary), c.itemId);
        const auto back = commandFromItemId (c.itemId);
        EXPECT_EQ (back.value, c.value);
        EXPECT_EQ (back.momentary, c.momentary);
    }
}

TEST (DeviceTreeHelpersTest, ShownCommandFollowsTheButtonAndNeverInventsOne)
{
    struct Case
    {
        juce::NamedValueSet properties;
        int click, hold;
        bool momentaryActivate;
    };
    const Case cases[] = {
        {{{IDs::click, 1}, {IDs::hold, 5}}, 8, 24, false},
        {{{IDs::hold, 5}}, 0, 24, false},
        {{{IDs::click, 4}, {IDs::hold, 9}}, 0, 0, false},
        {{{IDs::click, 6}, {IDs::is_momentary, true}}, 284, 0, true},
        {{{IDs::click, 6}, {IDs::is_momentary, false}}, 28, 0, false},
        // A momentary command the controller's own table reports, with no momentary entry.
        {{{IDs::click, 2}, {IDs::hold, 3}, {IDs::is_momentary, true}}, 12, 16, false},
    };
    for (const auto& c : cases)
    {
        const auto button = makeButton (0, c.properties);
        EXPECT_EQ (shownCommandItemId (button, IDs::click), c.click) << describeButton (button);
        EXPECT_EQ (shownCommandItemId (button, IDs::hold), c.hold) << describeButton (button);
        EXPECT_EQ (isMomentaryActivate (button), c.momentaryActivate) << describeButton (button);
    }
}

TEST (DeviceTreeHelpersTest, NoneRemovesPropertyAndMomentaryInOneUndoableStep)
{
    juce::UndoManager undoManager;
    auto button = makeButton (1, {{IDs::click, 6}, {IDs::hold, 6}, {IDs::is_momentary, true}});

    undoManager.beginNewTransaction();
    applyCommandChoice (button, IDs::hold, noCommandItemId, &undoManager);
    EXPECT_EQ (describeButton (button), "6//");
    EXPECT_FALSE (button.hasProperty (IDs::is_momentary));

    undoManager.beginNewTransaction();
    applyCommandChoice (button, IDs::click, momentaryActivateItemId, &undoManager);
    EXPECT_EQ (describeButton (button), "6//1");
    applyCommandChoice (button, IDs::hold, commandItemId (3, false), &undoManager);
    EXPECT_EQ (describeButton (button), "6/3/0");

    undoManager.undo();
    EXPECT_EQ (describeButton (button), "6//");
    undoManager.undo();
    EXPECT_EQ (describeButton (button), "6/6/1");
}

TEST (DeviceTreeHelpersTest, ResetFromAllMomentaryGivesTheDefaultsAndUndoes)
{
    juce::UndoManager undoManager;
    auto yuvo = makeController();

    undoManager.beginNewTransaction();
    resetButtonCommands (yuvo, &undoManager);
    EXPECT_EQ (describeButton (yuvo.getChild (0)), "2/5/");
    EXPECT_EQ (describeButton (yuvo.getChild (1)), "6/3/");
    EXPECT_EQ (describeButton (yuvo.getChild (2)), "1//");

    undoManager.undo();
    for (const auto& button : yuvo)
        EXPECT_EQ (describeButton (button), "6/6/1");
}

TEST (DeviceTreeHelpersTest, OrientationAndModesWriteThroughUndo)
{
    juce::UndoManager undoManager;
    auto yuvo = makeController();

    undoManager.beginNewTransaction();
    toggleOrientation (yuvo, &undoManager);
    EXPECT_EQ (static_cast<int> (yuvo[IDs::orientation]), 1);
    undoManager.beginNewTransaction();
    toggleOrientation (yuvo, &undoManager);
    EXPECT_EQ (static_cast<int> (yuvo[IDs::orientation]), 0);
    undoManager.undo();
    EXPECT_EQ (static_cast<int> (yuvo[IDs::orientation]), 1);

    undoManager.beginNewTransaction();
    setEditingMode (yuvo, IDs::STANDALONE, true, &undoManager);
    EXPECT_TRUE (static_cast<bool> (yuvo[IDs::selected]));
    EXPECT_EQ (yuvo[IDs::editing].toString(), "STANDALONE");
    undoManager.beginNewTransaction();
    setEditingMode (yuvo, IDs::STANDALONE, false, &undoManager);
    EXPECT_FALSE (yuvo.hasProperty (IDs::editing));
    undoManager.undo();
    EXPECT_EQ (yuvo[IDs::editing].toString(), "STANDALONE");
}

TEST (SidebarLayoutTest, FortyFivePixelsCountAsCollapsed)
{
    const auto collapsed = sidebarLayout ({0, 0, 45, 600}, 50);
    EXPECT_FALSE (collapsed.expanded);
    EXPECT_EQ (collapsed.deviceTree, juce::Rectangle<int> (0, 0, 45, 75));
    EXPECT_EQ (collapsed.newPreset, juce::Rectangle<int> (0, 550, 45, 50));

    const auto expanded = sidebarLayout ({0, 0, 46, 600}, 50);
    EXPECT_TRUE (expanded.expanded);

    const auto full = sidebarLayout ({0, 0, 264, 600}, 190);
    EXPECT_EQ (full.deviceTree, juce::Rectangle<int> (0, 0, 264, 215));
    EXPECT_EQ (full.save, juce::Rectangle<int> (228, 220, 22, 22));
    EXPECT_EQ (full.load, juce::Rectangle<int> (202, 220, 22, 22));
    EXPECT_EQ (full.newPreset, juce::Rectangle<int> (176, 220, 22, 22));
    EXPECT_EQ (full.bankName, juce::Rectangle<int> (10, 218, 164, 26));
    EXPECT_EQ (full.presetTree, juce::Rectangle<int> (0, 247, 264, 313));

    const auto tall = sidebarLayout ({0, 0, 264, 300}, 1000);
    EXPECT_EQ (tall.deviceTree.getHeight(), 300);
    EXPECT_EQ (tall.presetTree.getHeight(), 0);
}

TEST (SidebarLayoutTest, OnlyAControllersBankStopsAtTwelve)
{
    juce::ValueTree bank (IDs::PRESET_BANK);
    for (auto index = 0; index < 12; ++index)
        bank.appendChild (juce::ValueTree (IDs::PRESET), nullptr);
    EXPECT_TRUE (canAddPreset (bank));

    juce::ValueTree yuvo (IDs::YUVO);
    yuvo.appendChild (bank, nullptr);
    EXPECT_FALSE (canAddPreset (bank));
    bank.removeChild (0, nullptr);
    EXPECT_TRUE (canAddPreset (bank));
}
