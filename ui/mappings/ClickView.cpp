#include "ui/mappings/ClickView.h"

#include "core/IdentifiersModel.h"
#include "core/MappingText.h"
#include "core/ModelViews.h"
#include "core/SharedTables.h"
#include "ui/mappings/MappingRules.h"
#include "ui/widgets/Icons.h"

#include <BinaryData.h>

ClickView::ClickView (juce::ValueTree mappingToEdit, juce::UndoManager& undo,
                      const std::optional<juce::StringArray>& parameterNames)
    : ViewBase (std::move (mappingToEdit), undo, parameterNames)
{
    for (auto* child : std::initializer_list<juce::Component*>{
             &buttonLeft, &buttonRight, &eventLeft, &eventLabel, &eventRight, &clickTypeBox, &keyCommand})
        addAndMakeVisible (child);
    addChildComponent (keyCommand.getProblemLine());

    if (isInStandaloneBank())
        for (auto* hidden : std::initializer_list<juce::Component*>{&yuvoButton, &parameterBox, &keyCommand})
            hidden->setVisible (false);

    eventLabel.setJustificationType (juce::Justification::centred);
    eventLabel.setColour (juce::Label::textColourId, Palette::accent);
    eventLabel.setMinimumHorizontalScale (1.0f);

    const auto setArrow = [] (juce::DrawableButton& button, const char* svg)
    {
        const auto normal = createRecolouredIcon (svg, juce::Colours::white, Palette::text);
        const auto over = createRecolouredIcon (svg, juce::Colours::white, Palette::secondaryText);
        button.setImages (normal.get(), over.get());
    };
    setArrow (buttonLeft, BinaryData::Arrowbackthick16px_svg);
    setArrow (eventLeft, BinaryData::Arrowbackthick16px_svg);
    setArrow (buttonRight, BinaryData::Arrowforwardthick16px_svg);
    setArrow (eventRight, BinaryData::Arrowforwardthick16px_svg);

    buttonLeft.onClick = [this] { step (true, -1); };
    buttonRight.onClick = [this] { step (true, 1); };
    eventLeft.onClick = [this] { step (false, -1); };
    eventRight.onClick = [this] { step (false, 1); };
    updateButtonEvent();

    clickTypeBox.addItem ("Trigger", 1);
    clickTypeBox.addItem ("Latching", 2);
    clickTypeBox.onChange = [this]
    { mapping.setProperty (IDs::click_type, clickTypeBox.getSelectedId(), &undoManager); };
    clickTypeBox.setSelectedId (model::Mapping (mapping).clickType(), juce::dontSendNotification);

    setDimmed (isMappingDimmed (mapping));
    mapping.addListener (this);
}

ClickView::~ClickView()
{
    mapping.removeListener (this);
}

void ClickView::step (bool controllerButton, int direction)
{
    auto buttonEvent = decodeButtonEvent (mapping[IDs::button_event].toString());
    if (controllerButton)
        buttonEvent.button = stepControllerButton (buttonEvent.button, direction);
    else
        buttonEvent.event = stepButtonEvent (buttonEvent.event, direction);

    mapping.setProperty (IDs::button_event, buttonEventToString (buttonEvent), &undoManager);
}

void ClickView::updateButtonEvent()
{
    if (buttonIcon != nullptr)
        removeChildComponent (buttonIcon.get());

    const auto buttonEvent = decodeButtonEvent (mapping[IDs::button_event].toString());

    // A button from a file outside the table shows no icon.
    const auto icon = buttonIcons.find (buttonEvent.button);
    buttonIcon = icon != buttonIcons.end()
                     ? createRecolouredIcon (icon->second, juce::Colours::white, Palette::accent)
                     : nullptr;
    if (buttonIcon != nullptr)
        addAndMakeVisible (*buttonIcon);

    eventLabel.setText (buttonEventName (buttonEvent.event), juce::dontSendNotification);
    clickTypeBox.setVisible (offersClickType (buttonEvent.event));
    resized();
}

void ClickView::setDimmed (bool dim)
{
    ViewBase::setDimmed (dim);
    for (auto* control : std::initializer_list<juce::Component*>{
             &kindSelector, &parameterBox, &nameLabel, &yuvoButton, &midiSelection, &keyCommand,
             &clickTypeBox, &buttonLeft, &buttonRight, &eventLeft, &eventRight})
        control->setEnabled (!dim);
}

void ClickView::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree != mapping)
        return;

    if (handleFrameProperty (tree, property))
        return;

    if (property == IDs::display_norm_t)
    {
        triggerAsyncUpdate();
    }
    else if (property == IDs::button_event)
    {
        updateButtonEvent();
    }
    else if (property == IDs::click_type && undoManager.isPerformingUndoRedo())
    {
        // The box shows the user's own choice; an undone or redone one is shown again.
        clickTypeBox.setSelectedId (model::Mapping (mapping).clickType(), juce::dontSendNotification);
    }
}

void ClickView::handleAsyncUpdate()
{
    const auto value = (float) mapping[IDs::display_norm_t];
    if (!std::isfinite (value))
        return;

    if (value > 0.0f)
        flashLevel = 0.7f * juce::jmin (value, 1.0f);
    else
        startTimer (10);
    repaint();
}

void ClickView::timerCallback()
{
    flashLevel -= 0.035f;
    if (flashLevel <= 0.0f)
    {
        flashLevel = 0.0f;
        stopTimer();
    }
    repaint();
}

void ClickView::paint (juce::Graphics& g)
{
    g.fillAll (Palette::buttonBackground);
    g.setColour (Palette::text.withAlpha (flashLevel));
    g.fillRect (flashArea.toFloat());
}

void ClickView::resized()
{
    auto area = layoutSharedControls();

    const auto inYuvofront = mapping.getParent().hasType (IDs::YUVOFRONT);
    const auto withKeyCommand = !inYuvofront && !isInStandaloneBank();
    const auto rest = inYuvofront ? layoutButtonRow (area, {&yuvofrontOutput})
                      : withKeyCommand
                          ? layoutButtonRow (area, {&muteButton, &soloButton, &midiSelection, &keyCommand})
                          : layoutButtonRow (area, {&muteButton, &soloButton, &midiSelection});
    clickTypeBox.setBounds (rest.withWidth (juce::jmin (rest.getWidth(), 100)));

    // Why the key command cannot be typed, right above it.
    auto& problemLine = keyCommand.getProblemLine();
    problemLine.setBounds (withKeyCommand && problemLine.isVisible()
                               ? area.removeFromBottom (KeyCommand::problemLineHeight).reduced (8, 0)
                               : juce::Rectangle<int>());

    area.removeFromRight (juce::jmin (area.getWidth(), 30));
    flashArea = area;

    const auto side = (int) ((float) area.getWidth() * 0.29f);
    const auto middle = area.getWidth() - 2 * side;
    auto topHalf = area.removeFromTop (juce::jmin (area.getHeight(), (int) (area.getHeight() * 0.5)));
    auto bottomHalf = area;

    const auto layoutRow = [side, middle] (juce::Rectangle<int> row, juce::Component& left,
                                           juce::Rectangle<int>& centre, juce::Component& right)
    {
        auto first = row.removeFromLeft (juce::jmin (row.getWidth(), side));
        left.setBounds (first.removeFromRight (juce::jmin (first.getWidth(), 30)).reduced (2));
        centre = row.removeFromLeft (juce::jmin (row.getWidth(), middle));
        auto third = row.removeFromLeft (juce::jmin (row.getWidth(), side));
        right.setBounds (third.removeFromLeft (juce::jmin (third.getWidth(), 30)).reduced (2));
    };

    juce::Rectangle<int> iconCell;
    layoutRow (topHalf.removeFromBottom (juce::jmin (30, topHalf.getHeight())).reduced (4), buttonLeft,
               iconCell, buttonRight);
    iconArea = iconCell.reduced (2);
    if (buttonIcon != nullptr)
        buttonIcon->setTransformToFit (iconArea.toFloat(), juce::RectanglePlacement::centred);

    juce::Rectangle<int> labelCell;
    layoutRow (bottomHalf.removeFromTop (juce::jmin (30, bottomHalf.getHeight())).reduced (4), eventLeft,
               labelCell, eventRight);
    eventLabel.setBounds (labelCell);
}
