#include "ui/views/SettingsPanelContent.h"

#include "core/IdentifiersBluetooth.h"
#include "core/IdentifiersModel.h"
#include "core/ModelViews.h"
#include "core/TreeHelpers.h"
#include "lookandfeel/Palette.h"
#include "ui/views/DeviceTreeHelpers.h"
#include "ui/widgets/Icons.h"

#include <BinaryData.h>

SettingsPanel::ContentComponent::ContentComponent (juce::ValueTree controller, juce::UndoManager& undo,
                                                   juce::MessageListener& processorToUse)
    : state (std::move (controller))
    , undoManager (undo)
    , processor (processorToUse)
{
    setLookAndFeel (&lookAndFeel);

    addAndMakeVisible (orientationButton);
    addAndMakeVisible (activeButton);
    addAndMakeVisible (recenterButton);
    addAndMakeVisible (resetButton);
    addAndMakeVisible (clickLabel);
    addAndMakeVisible (longPressLabel);

    for (const auto& button : getChildrenOfType (state, IDs::BUTTON))
        addAndMakeVisible (rows.add (new ButtonRow (button, undoManager)));

    for (auto* label : {&clickLabel, &longPressLabel})
        label->setFont (juce::Font (14.0f));

    orientationButton.onClick = [this] { toggleOrientation (state, &undoManager); };
    if (state.hasProperty (IDs::orientation))
        orientationButton.setButtonText (model::Controller (state).orientation() == 1 ? "R" : "L");

    activeButton.setClickingTogglesState (true);
    activeButton.onClick = [this]
    { state.setProperty (IDs::active, activeButton.getToggleState(), nullptr); };
    setIconImages (activeButton, BinaryData::ActivatePreset_svg);
    if (state.hasProperty (IDs::active))
        activeButton.setToggleState (model::Controller (state).active(), juce::dontSendNotification);

    recenterButton.onClick = [this]
    { processor.postMessage (new RecenterYuvo (state[IDs::address].toString())); };
    setIconImages (recenterButton, BinaryData::Recenter_svg);

    resetButton.setLookAndFeel (&resetLookAndFeel);
    resetButton.onClick = [this] { resetButtonCommands (state, &undoManager); };

    orientationButton.setTooltip ("Change device orientation (Left/Right)");
    activeButton.setTooltip ("Activate Yuvo");
    recenterButton.setTooltip ("Recenter Ring in current position");
    resetButton.setTooltip ("Reset button configuration to defaults");
    clickLabel.setTooltip ("Choose actions that are triggered on a single-click of a button");
    longPressLabel.setTooltip ("Choose actions that are triggered on a long/momentary press of a button");

    state.addListener (this);
}

SettingsPanel::ContentComponent::~ContentComponent()
{
    state.removeListener (this);
    resetButton.setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

void SettingsPanel::ContentComponent::paint (juce::Graphics& g)
{
    g.fillAll (Palette::buttonBackground);
}

void SettingsPanel::ContentComponent::resized()
{
    auto area = getLocalBounds().withTrimmedLeft (3).withTrimmedTop (5);

    auto header = area.removeFromTop (17);
    header.removeFromLeft (24);
    const auto half = static_cast<int> (header.getWidth() * 0.5);
    clickLabel.setBounds (header.removeFromLeft (half));
    longPressLabel.setBounds (header.removeFromLeft (half));

    for (auto* row : rows)
    {
        const auto band = area.removeFromTop (30);
        row->setBounds (area.getX() + 2, band.getY() + 4, juce::jmax (0, area.getWidth() - 4),
                        juce::jmax (0, band.getHeight() - 8));
    }

    const auto m = juce::jmax (0, juce::jmin (30, area.getHeight()));
    auto strip = juce::Rectangle<int> (area.getX(), area.getY(), juce::jmax (0, area.getWidth() - 10), m);

    for (auto* button :
         std::initializer_list<juce::Component*>{&orientationButton, &recenterButton, &activeButton})
    {
        const auto cell = strip.removeFromRight (juce::jmin (25, strip.getWidth()));
        const auto side = juce::jmin (cell.getWidth(), m);
        button->setBounds (juce::Rectangle<int> (cell.getX() + (cell.getWidth() - side) / 2,
                                                 cell.getY() + (cell.getHeight() - side) / 2, side, side)
                               .reduced (1));
    }

    resetButton.setBounds (strip.withTrimmedLeft (juce::jmin (6, strip.getWidth())));
}

void SettingsPanel::ContentComponent::valueTreePropertyChanged (juce::ValueTree& tree,
                                                                const juce::Identifier& property)
{
    if (tree != state)
        return;

    // A removed value (an undone first click) shows as a panel built without it.
    if (property == IDs::orientation)
        orientationButton.setButtonText (!state.hasProperty (IDs::orientation)          ? juce::String()
                                         : model::Controller (state).orientation() == 1 ? "R"
                                                                                        : "L");
    else if (property == IDs::active)
        activeButton.setToggleState (model::Controller (state).active(), juce::dontSendNotification);
}

SettingsPanel::ContentComponent::LookAndFeel::LookAndFeel()
{
    setColour (juce::Label::textColourId, Palette::accent);
    setColour (juce::ComboBox::textColourId, Palette::text);
}

void SettingsPanel::ContentComponent::LookAndFeel::drawButtonBackground (juce::Graphics& g,
                                                                         juce::Button& button,
                                                                         const juce::Colour& backgroundColour,
                                                                         bool shouldDrawButtonAsHighlighted,
                                                                         bool shouldDrawButtonAsDown)
{
    if (!button.getToggleState())
        return;

    auto colour = backgroundColour;
    if (shouldDrawButtonAsHighlighted)
        colour = colour.brighter (0.2f);
    else if (shouldDrawButtonAsDown)
        colour = colour.brighter (0.05f);

    const auto bounds = button.getLocalBounds().toFloat();
    g.setColour (colour);
    g.fillRect (bounds.getX() + 0.5f, bounds.getY() + 0.5f, juce::jmax (0.0f, bounds.getWidth() - 1.0f),
                juce::jmax (0.0f, bounds.getHeight() - 1.0f));
}

void SettingsPanel::ContentComponent::LookAndFeel::drawButtonText (juce::Graphics& g,
                                                                   juce::TextButton& button,
                                                                   bool shouldDrawButtonAsHighlighted, bool)
{
    const auto on = button.getToggleState();
    auto colour = findColour (juce::TextButton::textColourOnId);
    if (!shouldDrawButtonAsHighlighted && !on)
        colour = findColour (juce::TextButton::textColourOffId);
    else if (shouldDrawButtonAsHighlighted && !on)
        colour = Palette::secondaryText;

    drawButtonTextWithColour (g, button, colour, juce::Justification::centred, true, true);
}

void SettingsPanel::ContentComponent::LookAndFeel::drawComboBox (juce::Graphics& g, int, int, bool, int, int,
                                                                 int, int, juce::ComboBox& box)
{
    drawComboBoxWithColours (g, box, Palette::secondaryText, findColour (juce::ComboBox::textColourId),
                             false);
}

juce::Font SettingsPanel::ContentComponent::LookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    return juce::Font (juce::jmin (14.0f, 0.85f * static_cast<float> (box.getHeight())));
}

void SettingsPanel::ContentComponent::LookAndFeel::positionComboBoxText (juce::ComboBox& box,
                                                                         juce::Label& label)
{
    label.setBounds (0, 0, box.getWidth(), box.getHeight());
    label.setFont (getComboBoxFont (box));
}

SettingsPanel::ContentComponent::ResetButtonLookAndFeel::ResetButtonLookAndFeel()
{
    setColour (juce::TextButton::textColourOffId, Palette::text);
    setColour (juce::TextButton::textColourOnId, Palette::inactiveText);
    setColour (juce::TextButton::buttonOnColourId, Palette::windowBackground);
    setColour (juce::Label::textColourId, Palette::secondaryText);
}

juce::Font SettingsPanel::ContentComponent::ResetButtonLookAndFeel::getTextButtonFont (juce::TextButton&,
                                                                                       int buttonHeight)
{
    return juce::Font (juce::jmin (14.0f, 0.85f * static_cast<float> (buttonHeight)));
}

void SettingsPanel::ContentComponent::ResetButtonLookAndFeel::drawButtonText (
    juce::Graphics& g, juce::TextButton& button, bool shouldDrawButtonAsHighlighted, bool)
{
    const auto colour = button.getToggleState()         ? findColour (juce::TextButton::textColourOnId)
                        : shouldDrawButtonAsHighlighted ? findColour (juce::Label::textColourId)
                                                        : findColour (juce::TextButton::textColourOffId);
    drawButtonTextWithColour (g, button, colour, juce::Justification::centredLeft, false, false);
}
