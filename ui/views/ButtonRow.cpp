#include "core/IdentifiersModel.h"
#include "core/ModelViews.h"
#include "core/SharedTables.h"
#include "lookandfeel/Palette.h"
#include "ui/views/DeviceTreeHelpers.h"
#include "ui/views/SettingsPanelContent.h"
#include "ui/widgets/Icons.h"

namespace
{
const char* buttonIcon (int id)
{
    const auto found = buttonIcons.find (static_cast<std::uint8_t> (id));
    return found != buttonIcons.end() && juce::isPositiveAndBelow (id, 3) ? found->second : nullptr;
}

juce::String buttonTooltip (int id)
{
    switch (id)
    {
        case 0:
            return "Up button";
        case 1:
            return "Middle button";
        case 2:
            return "Down button";
        default:
            return {};
    }
}
} // namespace

SettingsPanel::ContentComponent::ButtonRow::ButtonRow (juce::ValueTree buttonNode, juce::UndoManager& undo)
    : button (std::move (buttonNode))
    , undoManager (undo)
    , icon (createRecolouredIcon (buttonIcon (model::Button (button).id()), juce::Colour (0xffffffff),
                                  Palette::accent))
{
    addAndMakeVisible (clickBox);
    addAndMakeVisible (holdBox);
    for (auto* box : {&clickBox, &holdBox})
    {
        box->setTextWhenNothingSelected ("None");
        box->setJustificationType (juce::Justification::centredLeft);
    }
    clickBox.onChange = [this] { commandChosen (clickBox, IDs::click); };
    holdBox.onChange = [this] { commandChosen (holdBox, IDs::hold); };

    updateAvailableCommands();
    setTooltip (buttonTooltip (model::Button (button).id()));

    button.addListener (this);
}

SettingsPanel::ContentComponent::ButtonRow::~ButtonRow()
{
    button.removeListener (this);
}

void SettingsPanel::ContentComponent::ButtonRow::updateAvailableCommands()
{
    fillCommandBox (clickBox, IDs::click);
    fillCommandBox (holdBox, IDs::hold);

    // "Momentary Activate" binds both gestures: the box that does not show it yet writes it. Other
    // momentary commands come from the controller's own table and are shown, never rewritten.
    if (isMomentaryActivate (button))
        for (auto* box : {&clickBox, &holdBox})
            box->setSelectedId (momentaryActivateItemId, juce::sendNotificationAsync);

    for (auto* box : {&clickBox, &holdBox})
        box->setItemEnabled (noCommandItemId, box->getSelectedId() > 0);

    clickBox.setTooltip ("Toggle");
    holdBox.setTooltip (model::Button (button).isMomentary() ? "Momentoggle" : "Hold");
    resized();
}

void SettingsPanel::ContentComponent::ButtonRow::fillCommandBox (juce::ComboBox& box,
                                                                 const juce::Identifier& property)
{
    box.clear (juce::dontSendNotification);
    box.addItem ("None", noCommandItemId);
    for (const auto& choice : buttonCommandChoices)
        box.addItem (choice.text, commandItemId (choice.value, choice.momentary));

    box.setSelectedId (shownCommandItemId (button, property), juce::dontSendNotification);
}

void SettingsPanel::ContentComponent::ButtonRow::commandChosen (juce::ComboBox& box,
                                                                const juce::Identifier& property)
{
    const auto itemId = box.getSelectedId();
    if (itemId == 0)
        return;

    applyCommandChoice (button, property, itemId, &undoManager);
    if (itemId == noCommandItemId)
        box.setSelectedId (0, juce::dontSendNotification);

    box.setItemEnabled (noCommandItemId, box.getSelectedId() > 0);
}

void SettingsPanel::ContentComponent::ButtonRow::paint (juce::Graphics& g)
{
    g.setColour (Palette::text);
    drawIconRotated (g, icon.get(), iconBounds.toFloat(), 0.0f);
}

void SettingsPanel::ContentComponent::ButtonRow::resized()
{
    auto rest = getLocalBounds();
    iconBounds = rest.removeFromLeft (juce::jmin (getWidth(), getHeight())).reduced (5);

    const auto share = model::Button (button).isMomentary() ? 1.0 : 0.5;
    const auto holdWidth = juce::jmin (rest.getWidth(), static_cast<int> (rest.getWidth() * share));
    holdBox.setBounds (rest.removeFromRight (holdWidth));
    clickBox.setBounds (rest);
}

void SettingsPanel::ContentComponent::ButtonRow::valueTreePropertyChanged (juce::ValueTree& tree,
                                                                           const juce::Identifier&)
{
    if (tree != button)
        return;

    juce::MessageManager::callAsync (
        [row = juce::Component::SafePointer<ButtonRow> (this)]
        {
            if (row != nullptr)
                row->updateAvailableCommands();
        });
}
