#include "ui/mappings/ClickView.h"
#include "tests/ui/mappings/MappingsTestSupport.h"

namespace
{
class ClickViewUnderTest : public ClickView
{
public:
    ClickViewUnderTest (juce::ValueTree mappingToEdit, juce::UndoManager& undo,
                        const std::optional<juce::StringArray>& names = {})
        : ClickView (std::move (mappingToEdit), undo, names)
    {
        setSize (260, 260);
    }

    using ViewBase::deleteButton;
    using ViewBase::keyCommand;
    using ViewBase::kindSelector;
    using ViewBase::midiSelection;
    using ViewBase::muteButton;
    using ViewBase::parameterBox;
    using ViewBase::soloButton;
    using ViewBase::yuvoButton;
    using ViewBase::yuvofrontOutput;
};
// The runs of rows in which something is drawn: the lines of a label on a clear background.
int countDrawnLines (const juce::Image& image)
{
    int lines = 0;
    bool previousDrawn = false;
    for (int y = 0; y < image.getHeight(); ++y)
    {
        bool drawn = false;
        for (int x = 0; x < image.getWidth() && !drawn; ++x)
            drawn = image.getPixelAt (x, y).getAlpha() > 128;
        lines += drawn && !previousDrawn ? 1 : 0;
        previousDrawn = drawn;
    }
    return lines;
}
} // namespace

using ClickViewTest = MappingsTest;

TEST_F (ClickViewTest, StepsWrapAndLeaveUnknownValuesForTheEnds)
{
    const struct
    {
        std::uint8_t from;
        int step;
        std::uint8_t to;
    } buttons[] = {{0, 1, 1}, {2, 1, 0}, {0, -1, 2}, {9, 1, 0}, {9, -1, 2}},
      events[] = {{6, 1, 2}, {2, 1, 3}, {3, 1, 1}, {1, 1, 6}, {6, -1, 1}, {0, 1, 6}, {0, -1, 1}};
    for (const auto& c : buttons)
        EXPECT_EQ (stepControllerButton (c.from, c.step), c.to) << (int) c.from << " " << c.step;
    for (const auto& c : events)
        EXPECT_EQ (stepButtonEvent (c.from, c.step), c.to) << (int) c.from << " " << c.step;

    EXPECT_EQ (buttonEventName (2), "Long Press");
    EXPECT_EQ (buttonEventName (0), "");
}

TEST_F (ClickViewTest, ArrowsStepButtonAndEventWithUndo)
{
    auto mapping = addMapping (preset, Click);
    ClickViewUnderTest view (mapping, undoManager);
    EXPECT_EQ (view.getEventLabel().getText(), "Click");
    EXPECT_EQ (view.getClickTypeBox().getText(), "Trigger");
    ASSERT_NE (view.getButtonIcon(), nullptr);
    writeTestArtefact ("click-default.png", view.createComponentSnapshot (view.getLocalBounds()));

    const struct
    {
        juce::Button* arrow;
        const char* buttonEvent;
        const char* name;
        bool typeBox;
    } steps[] = {
        {&view.getButtonRight(), "2|6", "Click", true},
        {&view.getButtonRight(), "0|6", "Click", true},
        {&view.getButtonLeft(), "2|6", "Click", true},
        {&view.getEventRight(), "2|2", "Long Press", true},
        {&view.getEventRight(), "2|3", "Momentary", false},
        {&view.getEventRight(), "2|1", "Momentoggle", false},
        {&view.getEventRight(), "2|6", "Click", true},
        {&view.getEventLeft(), "2|1", "Momentoggle", false},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.buttonEvent);
        step.arrow->onClick();
        EXPECT_EQ (mapping[IDs::button_event].toString(), step.buttonEvent);
        EXPECT_EQ (view.getEventLabel().getText(), step.name);
        EXPECT_EQ (view.getClickTypeBox().isVisible(), step.typeBox);
        EXPECT_NE (view.getButtonIcon(), nullptr);
    }

    EXPECT_TRUE (undoManager.canUndo());
    undoManager.undo();
    EXPECT_EQ (mapping[IDs::button_event].toString(), "1|6");
}

TEST_F (ClickViewTest, ValuesOutsideTheTablesShowNothingAndStepToTheEnds)
{
    auto mapping = addMapping (preset, Click, {{IDs::button_event, "7|9"}});
    ClickViewUnderTest view (mapping, undoManager);
    EXPECT_EQ (view.getButtonIcon(), nullptr);
    EXPECT_EQ (view.getEventLabel().getText(), "");

    view.getEventRight().onClick();
    EXPECT_EQ (mapping[IDs::button_event].toString(), "7|6");
    view.getButtonLeft().onClick();
    EXPECT_EQ (mapping[IDs::button_event].toString(), "2|6");
    EXPECT_NE (view.getButtonIcon(), nullptr);
}

TEST_F (ClickViewTest, ClickTypeIsWrittenAndShownAgainAfterUndo)
{
    auto mapping = addMapping (preset, Click);
    ClickViewUnderTest view (mapping, undoManager);
    undoManager.beginNewTransaction();
    view.getClickTypeBox().setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ ((int) mapping[IDs::click_type], 2);

    EXPECT_TRUE (undoManager.undo());
    EXPECT_EQ (view.getClickTypeBox().getSelectedId(), 1);
    EXPECT_TRUE (undoManager.redo());
    EXPECT_EQ (view.getClickTypeBox().getSelectedId(), 2);

    auto without = addMapping (preset, Click);
    without.removeProperty (IDs::click_type, nullptr);
    ClickViewUnderTest empty (without, undoManager);
    EXPECT_EQ (empty.getClickTypeBox().getSelectedId(), 0);
}

TEST_F (ClickViewTest, RowsPerParent)
{
    ClickViewUnderTest bank (addMapping (preset, Click), undoManager, parameterNames (3));
    EXPECT_EQ (bank.muteButton.getX(), 152);
    EXPECT_EQ (bank.soloButton.getX(), 178);
    EXPECT_EQ (bank.midiSelection.getX(), 204);
    EXPECT_EQ (bank.keyCommand.getBounds(), juce::Rectangle<int> (230, 234, 22, 22));
    EXPECT_EQ (bank.getClickTypeBox().getBounds(), juce::Rectangle<int> (36, 234, 100, 22));
    EXPECT_EQ (bank.getButtonLeft().getBounds(), juce::Rectangle<int> (64, 106, 26, 18));
    EXPECT_EQ (bank.getButtonRight().getBounds(), juce::Rectangle<int> (178, 106, 26, 18));
    EXPECT_EQ (bank.getEventLeft().getBounds(), juce::Rectangle<int> (64, 136, 26, 18));
    EXPECT_EQ (bank.getEventLabel().getBounds(), juce::Rectangle<int> (92, 134, 84, 22));
    EXPECT_EQ (bank.getEventRight().getBounds(), juce::Rectangle<int> (178, 136, 26, 18));
    EXPECT_TRUE (bank.yuvoButton.isVisible() && bank.parameterBox.isVisible() && bank.keyCommand.isVisible());

    ClickViewUnderTest standalone (addMapping (standalonePreset, Click), undoManager, parameterNames (3));
    EXPECT_EQ (standalone.muteButton.getX(), 178);
    EXPECT_EQ (standalone.midiSelection.getX(), 230);
    EXPECT_FALSE (standalone.yuvoButton.isVisible() || standalone.parameterBox.isVisible() ||
                  standalone.keyCommand.isVisible());

    ClickViewUnderTest front (addMapping (yuvofront, Click), undoManager);
    EXPECT_EQ (front.yuvofrontOutput.getBounds(), juce::Rectangle<int> (230, 234, 22, 22));
    EXPECT_FALSE (front.midiSelection.isVisible());
    writeTestArtefact ("click-yuvofront.png", front.createComponentSnapshot (front.getLocalBounds()));
}

TEST_F (ClickViewTest, DimmingAndPressFlash)
{
    auto mapping = addMapping (preset, Click, {{IDs::mute, true}});
    ClickViewUnderTest view (mapping, undoManager);
    EXPECT_NEAR (view.getAlpha(), 0.5f, 0.01f);
    for (auto* control : std::initializer_list<juce::Component*>{
             &view.kindSelector, &view.parameterBox, &view.yuvoButton, &view.midiSelection, &view.keyCommand,
             &view.getClickTypeBox(), &view.getButtonLeft(), &view.getButtonRight(), &view.getEventLeft(),
             &view.getEventRight()})
        EXPECT_FALSE (control->isEnabled());
    for (auto* control : std::initializer_list<juce::Component*>{&view.muteButton, &view.soloButton,
                                                                 &view.deleteButton, &view.yuvofrontOutput})
        EXPECT_TRUE (control->isEnabled());
    writeTestArtefact ("click-dimmed.png", view.createComponentSnapshot (view.getLocalBounds()));

    mapping.setProperty (IDs::display_norm_t, 1.0, nullptr);
    pump();
    EXPECT_FLOAT_EQ (view.getFlashLevel(), 0.7f);
    mapping.setProperty (IDs::display_norm_t, std::numeric_limits<double>::quiet_NaN(), nullptr);
    pump();
    EXPECT_FLOAT_EQ (view.getFlashLevel(), 0.7f);
    mapping.setProperty (IDs::display_norm_t, 0.0, nullptr);
    pump();
    EXPECT_TRUE (messageLoop::runUntil ([&] { return !view.isFlashing(); }));
    EXPECT_EQ (view.getFlashLevel(), 0.0f);
}

TEST_F (ClickViewTest, ControllerPutIntoASlotRefreshesTheSelection)
{
    auto mapping = addMapping (preset, Click);
    ClickViewUnderTest view (mapping, undoManager);
    mapping.removeProperty (IDs::yuvo_id, nullptr);
    devices.addChild (juce::ValueTree (IDs::YUVO), 1, nullptr);
    EXPECT_EQ ((int) mapping[IDs::yuvo_id], 0);
    EXPECT_TRUE (mapping.hasProperty (IDs::yuvo_id));
}

TEST_F (ClickViewTest, ALearntKeyIsNamedOnOneLineBesideTheClickType)
{
    ClickViewUnderTest view (addMapping (preset, Click), undoManager, parameterNames (3));
    auto mapping = view.getMapping();

    for (const auto* key : {"ctrl + K", "ctrl + shift + F12"})
    {
        mapping.setProperty (IDs::key_command, key, nullptr);
        auto& button = view.keyCommand.getButton();
        EXPECT_EQ (button.getButtonText(), key);
        EXPECT_EQ (countDrawnLines (button.createComponentSnapshot (button.getLocalBounds())), 1) << key;
        EXPECT_GT (view.keyCommand.getWidth(), view.keyCommand.getHeight()) << key;
        EXPECT_LE (view.getClickTypeBox().getRight(), view.muteButton.getX()) << key;
        EXPECT_EQ (view.keyCommand.getRight(), 252) << key;
        writeTestArtefact (juce::String ("click-key-") + juce::String (key).removeCharacters (" +") + ".png",
                           view.createComponentSnapshot (view.getLocalBounds()));
    }
}
