#include "ui/mappings/MappingViewEmpty.h"
#include "tests/ui/mappings/MappingsTestSupport.h"

namespace
{
class MappingViewEmptyTest : public MappingsTest
{
protected:
    std::unique_ptr<MappingViewEmpty> makeCell()
    {
        auto cell = std::make_unique<MappingViewEmpty> (preset, undoManager);
        cell->setSize (260, 260);
        return cell;
    }
};
} // namespace

TEST_F (MappingViewEmptyTest, EveryClickSpotOfAKindAddsItLastAsOneUndoStep)
{
    using ClickSpot = std::function<void (MappingViewEmpty::ImageButton&)>;
    const std::pair<const char*, ClickSpot> spots[] = {
        {"icon", [] (auto& button) { button.getIconButton().triggerClick(); }},
        {"name", [] (auto& button) { button.getTextButton().triggerClick(); }},
        {"free area", [] (auto& button) { button.mouseDown (makeClick (button)); }},
    };

    for (const auto& [spot, click] : spots)
    {
        SCOPED_TRACE (spot);
        const auto cell = makeCell();
        auto& pan = *cell->getButtons()[1];
        const auto before = preset.getNumChildren();

        undoManager.beginNewTransaction();
        click (pan);
        pump();

        ASSERT_EQ (preset.getNumChildren(), before + 1);
        const auto added = preset.getChild (before);
        EXPECT_EQ ((int) added[IDs::type], Pan);
        EXPECT_EQ (added[IDs::name].toString(), "Pan");
        EXPECT_EQ (undoManager.getNumActionsInCurrentTransaction(), 1);
        ASSERT_TRUE (undoManager.undo());
        EXPECT_EQ (preset.getNumChildren(), before);
    }

    // A press on the icon itself is the icon's, not a second click.
    const auto cell = makeCell();
    cell->getButtons()[1]->mouseDown (makeClick (cell->getButtons()[1]->getIconButton()));
    pump();
    EXPECT_EQ (preset.getNumChildren(), 1);
}

TEST_F (MappingViewEmptyTest, KindsInTwoRowsWithTheirTooltipsUnderACover)
{
    const auto cell = makeCell();
    juce::StringArray kinds;
    for (auto* button : cell->getButtons())
        kinds.add (button->getIconButton().getComponentID() + " " + button->getTextButton().getButtonText() +
                   " " + button->getBounds().toString());
    EXPECT_EQ (kinds.joinIntoString (", "),
               "16 Tilt 0 30 86 100, 17 Pan 86 30 86 100, 18 Roll 172 30 86 100, 19 Vibrato 0 130 86 100, "
               "20 Tap 86 130 86 100, 21 Click 172 130 86 100");

    auto& vibrato = *cell->getButtons()[3];
    EXPECT_EQ (vibrato.getTooltip(), "Create a new Vibrato function for this preset");
    EXPECT_EQ (vibrato.getTextButton().getTooltip(), vibrato.getTooltip());
    EXPECT_EQ (vibrato.getIconButton().getTooltip(), vibrato.getTooltip());

    EXPECT_TRUE (cell->getOverlay().isVisible());
    EXPECT_EQ (cell->getOverlay().getBounds(), juce::Rectangle<int> (0, 0, 260, 260));
    writeTestArtefact ("add-function-covered.png", cell->createComponentSnapshot (cell->getLocalBounds()));
    cell->getOverlay().setVisible (false);
    writeTestArtefact ("add-function-open.png", cell->createComponentSnapshot (cell->getLocalBounds()));

    // Narrower than high: laid out in the centred square.
    cell->setSize (200, 260);
    EXPECT_EQ (cell->getOverlay().getBounds(), juce::Rectangle<int> (0, 30, 200, 200));
    EXPECT_EQ (cell->getButtons()[0]->getBounds(), juce::Rectangle<int> (0, 60, 66, 70));
}
