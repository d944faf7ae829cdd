#include "core/IdentifiersBluetooth.h"
#include "core/IdentifiersModel.h"
#include "core/ModelViews.h"
#include "core/SharedTables.h"
#include "core/TreeHelpers.h"
#include "lookandfeel/Palette.h"
#include "ui/views/DeviceTreeHelpers.h"
#include "ui/views/DeviceTreeItems.h"
#include "ui/views/PresetTreeHelpers.h"
#include "ui/views/SidebarLayout.h"
#include "ui/views/Utf8ByteLimit.h"
#include "ui/widgets/Icons.h"

#include <BinaryData.h>

namespace
{
const juce::Colour white{0xffffffff};

// The controller's name field holds 16 bytes of UTF-8.
constexpr int maxControllerNameBytes = 16;

const char* slotLetterIcon (const juce::ValueTree& slot)
{
    const auto index = slot.getParent().indexOf (slot);
    return juce::isPositiveAndBelow (index, static_cast<int> (slotLetterIcons.size()))
               ? slotLetterIcons[static_cast<std::size_t> (index)]
               : nullptr;
}
} // namespace

DeviceSlot::ContentComponent::ContentComponent (juce::ValueTree slot, juce::UndoManager& undo,
                                                juce::TreeViewItem& ownerItem)
    : state (std::move (slot))
    , undoManager (undo)
    , slotIcon (createRecolouredIcon (slotLetterIcon (state), white, Palette::text))
    , owner (ownerItem)
{
    // Each slot is a stop of the keyboard's way through the window; the tree itself is none, so that
    // the arrow keys stay the preset shortcuts.
    setWantsKeyboardFocus (true);

    if (state.hasType (IDs::EMPTY_SLOT))
        return;

    addAndMakeVisible (nameLabel);
    addAndMakeVisible (batteryLabel);
    addAndMakeVisible (yuvofrontButton);
    addAndMakeVisible (standaloneButton);
    addAndMakeVisible (settingsButton);

    // Presses outside the controls reach the tree, which selects, identifies and drags the row.
    setInterceptsMouseClicks (false, true);
    nameLabel.addMouseListener (this, true);

    nameLabel.onTextChange = [this]
    {
        if (nameLabel.getText().isEmpty())
        {
            nameLabel.setText ("Yuvo", juce::sendNotificationAsync);
            return;
        }
        state.setProperty (IDs::name, clipToUtf8Bytes (nameLabel.getText(), maxControllerNameBytes),
                           &undoManager);
    };
    nameLabel.onEditorShow = [this]
    {
        if (auto* editor = nameLabel.getCurrentTextEditor())
            editor->setInputFilter (new Utf8ByteLimit (maxControllerNameBytes), true);
    };

    batteryLabel.setInterceptsMouseClicks (false, false);
    batteryLabel.setJustificationType (juce::Justification::centredRight);

    if (state.hasProperty (IDs::name))
        nameLabel.setText (state[IDs::name].toString(), juce::dontSendNotification);
    if (state.hasProperty (IDs::battery_level))
        batteryLabel.setText (batteryText (state[IDs::battery_level]), juce::dontSendNotification);

    settingsButton.setLookAndFeel (&lookAndFeel);
    settingsButton.onClick = [this]
    { state.setProperty (IDs::settings_visible, !model::Controller (state).settingsVisible(), nullptr); };
    const auto settingsNormal = createRecolouredIcon (BinaryData::Settings01_svg, white, Palette::text);
    const auto settingsOver = createRecolouredIcon (BinaryData::Settings01_svg, white, Palette::inactiveText);
    settingsButton.setImages (settingsNormal.get(), settingsOver.get());

    setupModeButton (standaloneButton, IDs::STANDALONE, BinaryData::standalonemode16px_svg);
    setupModeButton (yuvofrontButton, IDs::YUVOFRONT, BinaryData::Yuvofront16px_svg);

    standaloneButton.setTooltip ("Open Standalone Mode editor");
    yuvofrontButton.setTooltip ("Open Yuvofront Mode editor");
    batteryLabel.setTooltip ("Displays the current battery level");
    settingsButton.setTooltip ("Expand settings for this Yuvo");

    state.addListener (this);
}

DeviceSlot::ContentComponent::~ContentComponent()
{
    state.removeListener (this);
    nameLabel.removeMouseListener (this);
    for (auto* button : {&settingsButton, &standaloneButton, &yuvofrontButton})
        button->setLookAndFeel (nullptr);
}

void DeviceSlot::ContentComponent::setupModeButton (juce::DrawableButton& button,
                                                    const juce::Identifier& mode, const char* svg)
{
    button.onClick = [this, &button, mode]
    { setEditingMode (state, mode, button.getToggleState(), &undoManager); };
    button.setClickingTogglesState (true);
    button.setToggleState (state[IDs::editing].toString() == mode.toString(), juce::dontSendNotification);
    button.setLookAndFeel (&lookAndFeel);

    const auto normal = createRecolouredIcon (svg, white, Palette::text);
    const auto over = createRecolouredIcon (svg, white, Palette::inactiveText);
    const auto normalOn = createRecolouredIcon (svg, white, Palette::panel);
    const auto overOn = createRecolouredIcon (svg, white, Palette::inactiveText);
    button.setImages (normal.get(), over.get(), nullptr, nullptr, normalOn.get(), overOn.get());
}

void DeviceSlot::ContentComponent::showModes()
{
    const auto editing = state[IDs::editing].toString();
    standaloneButton.setToggleState (editing == IDs::STANDALONE.toString(), juce::dontSendNotification);
    yuvofrontButton.setToggleState (editing == IDs::YUVOFRONT.toString(), juce::dontSendNotification);
}

void DeviceSlot::ContentComponent::mouseEnter (const juce::MouseEvent&)
{
    repaint();
}

void DeviceSlot::ContentComponent::mouseExit (const juce::MouseEvent&)
{
    repaint();
}

void DeviceSlot::ContentComponent::mouseDown (const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown() && event.eventComponent == &nameLabel)
    {
        juce::PopupMenu menu;
        menu.addItem (1, "Rename");
        // The tree may rebuild its rows (and delete this one) while the menu is open.
        menu.showMenuAsync (juce::PopupMenu::Options(),
                            [row = juce::Component::SafePointer<ContentComponent> (this)] (int result)
                            {
                                if (result == 1 && row != nullptr)
                                    row->nameLabel.showEditor();
                            });
    }

    owner.setSelected (true, true, juce::sendNotification);
    repaint();
}

void DeviceSlot::ContentComponent::mouseUp (const juce::MouseEvent&)
{
    offerConnection();
}

bool DeviceSlot::ContentComponent::keyPressed (const juce::KeyPress& key)
{
    if (key != juce::KeyPress (juce::KeyPress::spaceKey) && key != juce::KeyPress (juce::KeyPress::returnKey))
        return false;

    // Selecting can rebuild the rows, this one included.
    const juce::Component::SafePointer<ContentComponent> row (this);
    owner.setSelected (true, true, juce::sendNotification);
    if (row != nullptr)
        offerConnection();
    return true;
}

void DeviceSlot::ContentComponent::offerConnection()
{
    if (!state.hasType (IDs::EMPTY_SLOT))
        return;

    const auto parent = state.getParent();
    auto root = parent.hasType (IDs::KESTROVA) ? parent : getParentOfType (parent, IDs::KESTROVA);
    root.setProperty (IDs::bluetooth_overlay_visible, true, nullptr);
    repaint();
}

void DeviceSlot::ContentComponent::paint (juce::Graphics& g)
{
    auto base = owner.isSelected() ? Palette::accent : Palette::sidebarBackground;
    const auto empty = state.hasType (IDs::EMPTY_SLOT);
    if (empty && isMouseButtonDown (true))
        base = base.brighter (0.1f);
    g.fillAll (base);

    g.setColour (Palette::text);
    drawIconRotated (g, slotIcon.get(), slotIconBounds.toFloat(), 0.0f);

    if (empty && getWidth() > collapsedSidebarWidth)
    {
        g.setFont (getLookAndFeel().getLabelFont (nameLabel));
        g.setColour (isMouseOver (true) ? Palette::secondaryText : Palette::grey57);
        g.drawText ("Connect Yuvo", 40, 0, getWidth() - 44, getHeight(), juce::Justification::centredLeft,
                    true);
    }
}

void DeviceSlot::ContentComponent::resized()
{
    auto area = getLocalBounds().withTrimmedLeft (10).withTrimmedRight (10);
    const auto iconCell = area.removeFromLeft (juce::jmin (area.getWidth(), getHeight()));
    slotIconBounds = iconCell.reduced (4);

    const auto expanded = getWidth() > collapsedSidebarWidth;
    if (expanded)
    {
        settingsButton.setBounds (area.removeFromRight (25));
        standaloneButton.setBounds (area.removeFromRight (25));
        yuvofrontButton.setBounds (area.removeFromRight (25));
        batteryLabel.setBounds (area.removeFromRight (50));
        nameLabel.setBounds (area);
    }

    if (state.hasType (IDs::EMPTY_SLOT))
        return;

    settingsButton.setVisible (expanded);
    batteryLabel.setVisible (expanded);
    nameLabel.setVisible (expanded);
}

void DeviceSlot::ContentComponent::valueTreePropertyChanged (juce::ValueTree& tree,
                                                             const juce::Identifier& property)
{
    if (tree != state)
        return;

    if (property == IDs::name)
        nameLabel.setText (tree[IDs::name].toString(), juce::dontSendNotification);
    else if (property == IDs::battery_level)
        batteryLabel.setText (batteryText (tree[IDs::battery_level]), juce::dontSendNotification);
    else if (property == IDs::settings_visible)
        owner.setOpen (model::Controller (tree).settingsVisible());
    else if (property == IDs::editing)
        showModes();

    repaint();
}

void DeviceSlot::ContentComponent::LookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button,
                                                                bool shouldDrawButtonAsHighlighted, bool)
{
    const auto colour = shouldDrawButtonAsHighlighted
                            ? Palette::grey57
                            : button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                                         : juce::TextButton::textColourOffId);
    drawButtonTextWithColour (g, button, colour, juce::Justification::centred, false, false);
}
