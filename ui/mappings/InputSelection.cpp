#include "ui/mappings/InputSelection.h"

#include "core/SharedTables.h"
#include "lookandfeel/Palette.h"
#include "ui/mappings/MappingRules.h"
#include "ui/widgets/Icons.h"

#include <algorithm>

namespace
{
void setKindImages (juce::DrawableButton& button, int kind)
{
    const auto icon = mappingTypeIcons.find (kind);
    const auto* svg = icon != mappingTypeIcons.end() ? icon->second : nullptr;
    const auto normal = createRecolouredIcon (svg, juce::Colours::white, Palette::accent);
    const auto over = createRecolouredIcon (svg, juce::Colours::white, Palette::text);
    button.setImages (normal.get(), over.get());
}
} // namespace

InputSelection::InputSelection (int type)
{
    setKindImages (typeButton, type);
    typeButton.setComponentID (juce::String (type));

    for (const auto kind : kindAlternatives (type))
    {
        auto* button = alternatives.add (
            std::make_unique<juce::DrawableButton> (juce::String(), juce::DrawableButton::ImageFitted));
        setKindImages (*button, kind);
        button->setTooltip (mappingTypeNames.at (kind));
        button->onClick = [this, kind]
        {
            if (onTypeSelected != nullptr)
                onTypeSelected (kind);
        };
    }

    addAndMakeVisible (typeButton);
    for (auto* button : alternatives)
        addChildComponent (button);

    typeButton.onClick = [this]
    {
        const auto anyShown = std::any_of (alternatives.begin(), alternatives.end(),
                                           [] (const auto* button) { return button->isVisible(); });
        showAlternatives (!anyShown);
    };
}

InputSelection::~InputSelection()
{
    if (watchingPresses)
        juce::Desktop::getInstance().removeGlobalMouseListener (this);
}

void InputSelection::showAlternatives (bool show)
{
    for (auto* button : alternatives)
        button->setVisible (show);

    // A press elsewhere closes the list: presses are watched only while it shows, as the watch keeps
    // the program awake.
    if (show && !watchingPresses)
        juce::Desktop::getInstance().addGlobalMouseListener (this);
    else if (!show && watchingPresses)
        juce::Desktop::getInstance().removeGlobalMouseListener (this);
    watchingPresses = show;

    repaint();
    if (onListShown != nullptr)
        onListShown (show);
}

juce::String InputSelection::getTooltip()
{
    return typeButton.isMouseOver (true) ? typeButton.getTooltip() : juce::String();
}

void InputSelection::setTooltip (const juce::String& newTooltip)
{
    typeButton.setTooltip (newTooltip);
}

void InputSelection::mouseDown (const juce::MouseEvent& event)
{
    const auto* pressed = event.originalComponent;
    if (pressed == &typeButton || std::any_of (alternatives.begin(), alternatives.end(),
                                               [pressed] (const auto* button) { return button == pressed; }))
        return;

    showAlternatives (false);
}

void InputSelection::resized()
{
    const auto bounds = layoutKindSelector (getLocalBounds(), alternatives.size());
    typeButton.setBounds (bounds.front());
    for (int i = 0; i < alternatives.size(); ++i)
        alternatives[i]->setBounds (bounds[(std::size_t) i + 1]);
}
