#include "ui/mappings/InputSelection.h"
#include "tests/ui/mappings/MappingsTestSupport.h"

TEST (InputSelection, AlternativesAscendWithTheirNamesAndReportTheirKind)
{
    InputSelection selection (Tilt);
    selection.setSize (30, 260);

    std::vector<int> chosen;
    std::vector<bool> shown;
    selection.onTypeSelected = [&chosen] (int kind) { chosen.push_back (kind); };
    selection.onListShown = [&shown] (bool isShown) { shown.push_back (isShown); };

    EXPECT_EQ (selection.getTypeButton().getComponentID(), "16");
    EXPECT_EQ (selection.getTypeButton().getBounds(), juce::Rectangle<int> (4, 4, 22, 22));

    juce::StringArray alternatives;
    for (auto* button : selection.getAlternatives())
    {
        EXPECT_FALSE (button->isVisible());
        alternatives.add (button->getTooltip() + "@" + juce::String (button->getY()));
    }
    EXPECT_EQ (alternatives.joinIntoString (", "), "Pan@50, Roll@96, Vibrato@142, Tap@188, Click@234");

    selection.getTypeButton().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    EXPECT_TRUE (selection.getAlternatives()[3]->isVisible());
    writeTestArtefact ("kind-selector-open.png",
                       selection.createComponentSnapshot (selection.getLocalBounds()));

    // A press on an alternative leaves the list to the owner, which rebuilds the editor.
    selection.mouseDown (makeClick (*selection.getAlternatives()[3]));
    selection.getAlternatives()[3]->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    EXPECT_EQ (chosen, std::vector<int>{Tap});
    EXPECT_TRUE (selection.getAlternatives()[3]->isVisible());

    selection.getTypeButton().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    EXPECT_FALSE (selection.getAlternatives()[0]->isVisible());
    EXPECT_EQ (shown, (std::vector<bool>{true, false}));
}

TEST (InputSelection, AnyMouseDownElsewhereFoldsAndReportsEvenWhenFolded)
{
    InputSelection selection (Click);
    selection.setSize (30, 260);
    std::vector<bool> shown;
    selection.onListShown = [&shown] (bool isShown) { shown.push_back (isShown); };

    juce::Component elsewhere;
    selection.mouseDown (makeClick (elsewhere));
    EXPECT_EQ (shown, std::vector<bool>{false});

    selection.showAlternatives (true);
    selection.mouseDown (makeClick (selection.getTypeButton()));
    EXPECT_TRUE (selection.getAlternatives()[0]->isVisible());
    selection.mouseDown (makeClick (elsewhere));
    EXPECT_FALSE (selection.getAlternatives()[0]->isVisible());
    EXPECT_EQ (shown, (std::vector<bool>{false, true, false}));

    selection.setTooltip ("Click to change the type of this function");
    EXPECT_EQ (selection.getTypeButton().getTooltip(), "Click to change the type of this function");
    EXPECT_EQ (selection.getTooltip(), "") << "the mouse is not over the icon";
}
