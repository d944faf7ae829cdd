#include "ui/mappings/YuvofrontOutput.h"
#include "tests/support/ServerWindows.h"
#include "tests/ui/mappings/MappingsTestSupport.h"

namespace
{
class YuvofrontOutputTest : public ViewTest
{
protected:
    std::unique_ptr<YuvofrontOutput> makeChooser (int outputId)
    {
        auto chooser = std::make_unique<YuvofrontOutput> (outputId);
        chooser->setSize (22, 22);
        chooser->onChange = [this] (int id) { reported.push_back (id); };
        return chooser;
    }

    std::vector<int> reported;
};
} // namespace

TEST_F (YuvofrontOutputTest, MenuListsNoneAndTheSixOutputsInOneColumn)
{
    const auto chooser = makeChooser (0);
    juce::StringArray rows;
    for (juce::PopupMenu::MenuItemIterator items (chooser->getMenu()); items.next();)
    {
        const auto& item = items.getItem();
        auto* row = dynamic_cast<YuvofrontOutput::MenuItem*> (item.customComponent.get());
        ASSERT_NE (row, nullptr);
        int width = 0, height = 0;
        row->getIdealSize (width, height);
        EXPECT_EQ (width, 100);
        EXPECT_EQ (height, 25);
        rows.add (juce::String (item.itemID) + " " + row->getText());
    }
    EXPECT_EQ (rows.joinIntoString (", "), "1 None, 16 Tilt, 17 Pan, 18 Roll, 19 Vibrato, 20 Tap, 21 Click");
}

TEST_F (YuvofrontOutputTest, ResultsReportTheOutputAndDismissalReportsNothing)
{
    const struct
    {
        int start;
        int result;
        std::vector<int> reported;
        int output;
    } cases[] = {
        {17, 1, {0}, 0},
        {0, 20, {20}, 20},
        {18, 0, {}, 18},
    };

    for (const auto& c : cases)
    {
        reported.clear();
        const auto chooser = makeChooser (c.start);
        chooser->handleMenuResult (c.result);
        EXPECT_EQ (reported, c.reported) << c.result;
        EXPECT_EQ (chooser->getOutput(), c.output) << c.result;
    }

    reported.clear();
    const auto chooser = makeChooser (0);
    chooser->setOutput (19);
    EXPECT_EQ (reported, std::vector<int>{19});
}

TEST_F (YuvofrontOutputTest, IconIsInsetByTwoForNoneAndFourOtherwise)
{
    const std::pair<int, int> cases[] = {{0, 2}, {16, 4}, {21, 4}, {99, 4}};
    for (const auto& [output, inset] : cases)
    {
        const auto chooser = makeChooser (output);
        EXPECT_EQ (chooser->getIconArea(), juce::Rectangle<float> (22, 22).reduced ((float) inset)) << output;

        const auto image = chooser->createComponentSnapshot (chooser->getLocalBounds());
        EXPECT_GT (countPixelsNear (image, Palette::accent), 0) << output;
        EXPECT_EQ (countPixelsNear (image, Palette::text), 0) << output;
        writeTestArtefact ("yuvofront-output-" + juce::String (output) + ".png", image);
    }
}

TEST_F (YuvofrontOutputTest, AnAnswerAfterTheChooserIsGoneDoesNothing)
{
    juce::Component window;
    window.setSize (100, 100);
    window.addToDesktop (0);
    window.setVisible (true);
    ASSERT_TRUE (activateOnServer (window));

    auto chooser = makeChooser (17);
    window.addAndMakeVisible (*chooser);
    chooser->mouseDown (makeClick (*chooser));
    ASSERT_NE (openMenu(), nullptr);

    chooseFirstMenuItem();
    chooser.reset();
    // The menu goes and its answer, if any, is delivered.
    EXPECT_TRUE (messageLoop::runUntil ([] { return openMenu() == nullptr; }));
    pump();
    EXPECT_TRUE (reported.empty());
    EXPECT_EQ (openMenu(), nullptr);
}

// The chooser is reached by the keyboard and opens from it as a menu button does: Space or Return opens
// the menu, the arrows and Return choose, and it opens again after it closed.
TEST_F (YuvofrontOutputTest, SpaceOrReturnOpensTheMenuAndTheArrowsChoose)
{
    juce::Component window;
    window.setSize (100, 100);
    window.addToDesktop (0);
    window.setVisible (true);
    ASSERT_TRUE (activateOnServer (window));

    const auto chooser = makeChooser (0);
    window.addAndMakeVisible (*chooser);
    EXPECT_TRUE (chooser->getWantsKeyboardFocus());

    for (const auto opener : {juce::KeyPress::spaceKey, juce::KeyPress::returnKey})
    {
        reported.clear();
        ASSERT_TRUE (chooser->keyPressed (juce::KeyPress (opener)));
        auto* menu = waitForMenu();
        ASSERT_NE (menu, nullptr) << opener;
        // None, then Tilt.
        for (const auto key : {juce::KeyPress::downKey, juce::KeyPress::downKey, juce::KeyPress::returnKey})
            menu->keyPressed (juce::KeyPress (key));
        EXPECT_TRUE (messageLoop::runUntil ([] { return openMenu() == nullptr; }));
        pump();
        EXPECT_EQ (reported, std::vector<int>{Tilt}) << opener;
    }
    EXPECT_FALSE (chooser->keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
}
