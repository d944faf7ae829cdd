#include "ui/mappings/AuxMidiSelection.h"

#include "core/IdentifiersModel.h"
#include "core/MappingText.h"
#include "core/ModelViews.h"
#include "core/NumberText.h"
#include "core/SharedTables.h"
#include "ui/mappings/MappingRules.h"
#include "ui/widgets/Icons.h"

#include <BinaryData.h>

namespace
{
bool isMovementOrVibrato (int kind)
{
    return kind >= Tilt && kind <= Vibrato;
}
} // namespace

AuxMidiSelection::AuxMidiSelection (juce::ValueTree mappingToEdit)
    : mapping (std::move (mappingToEdit))
{
    initializeButton();

    const auto kind = model::Mapping (mapping).type();
    menu.addItem (auxMidiMenu::none, "None");
    if (isMovementOrVibrato (kind))
        menu.addItem (auxMidiMenu::pitchBend, "Pitch Bend");

    juce::PopupMenu controlChanges;
    for (int number = 0; number < 128; ++number)
        controlChanges.addItem (auxMidiMenu::controlChange (number), juce::String (number));
    menu.addSubMenu ("CC", controlChanges);

    if (!isMovementOrVibrato (kind))
    {
        juce::PopupMenu notes;
        for (int number = 0; number < 128; ++number)
            notes.addItem (auxMidiMenu::note (number), midiNoteName (number));
        menu.addSubMenu ("Note", notes);
    }

    menu.addItem (auxMidiMenu::learn, "Learn");

    onMenuResult = [this] (int id) { handleMenuResult (id); };

    if (mapping.hasProperty (IDs::aux_midi))
        tickMenuItem (auxMidiMenuId (decodeAuxMidi (mapping)));

    setMenuItemEnabled (auxMidiMenu::none, mapping.hasProperty (IDs::aux_midi));
    // The codec sends a learning mapping's preset empty, so the learning must show from the start.
    updatePulse();
    mapping.addListener (this);
}

AuxMidiSelection::~AuxMidiSelection()
{
    mapping.removeListener (this);
    pulse.reset();
}

void AuxMidiSelection::resized()
{
    button->setBounds (getLocalBounds());
}

std::unique_ptr<juce::Button> AuxMidiSelection::createButton (const juce::ValueTree& mapping)
{
    if (const auto text = auxMidiButtonText (mapping))
        return std::make_unique<juce::TextButton> (*text);

    auto icon = std::make_unique<juce::DrawableButton> (juce::String(), juce::DrawableButton::ImageFitted);
    const auto normal = createRecolouredIcon (BinaryData::MIDInew_svg, juce::Colours::white, Palette::accent);
    const auto over = createRecolouredIcon (BinaryData::MIDInew_svg, juce::Colours::white, Palette::text);
    icon->setImages (normal.get(), over.get());
    return icon;
}

void AuxMidiSelection::initializeButton()
{
    button = createButton (mapping);
    addAndMakeVisible (*button);
    button->setLookAndFeel (&buttonLookAndFeel);
    button->setColour (juce::TextButton::textColourOffId, Palette::text);
    // It shows the keyboard's focus mark while the marks are shown, as the controls around it do.
    button->setHasFocusOutline (true);

    button->onClick = [this]
    {
        // The menu may answer after this selector is gone: its editor is rebuilt on every kind change.
        menu.showMenuAsync (
            juce::PopupMenu::Options()
                .withTargetComponent (this)
                .withMaximumNumColumns (1)
                .withPreferredPopupDirection (juce::PopupMenu::Options::PopupDirection::downwards),
            [safeThis = juce::Component::SafePointer<AuxMidiSelection> (this),
             handler = onMenuResult] (int id)
            {
                if (safeThis != nullptr && handler != nullptr)
                    handler (id);
            });
    };
}

void AuxMidiSelection::handleMenuResult (int id)
{
    if (id == 0)
        return;

    if (id == auxMidiMenu::none)
    {
        tickMenuItem (0);
        mapping.removeProperty (IDs::aux_midi, nullptr);
        mapping.removeProperty (IDs::midi_learn, nullptr);
        setMenuItemEnabled (auxMidiMenu::none, false);
        return;
    }

    if (id == auxMidiMenu::learn)
    {
        if (model::Mapping (mapping).isMidiLearning())
            mapping.removeProperty (IDs::midi_learn, nullptr);
        else
            mapping.setProperty (IDs::midi_learn, true, nullptr);
        return;
    }

    tickMenuItem (id);
    // The channel as stored: the message takes its low four bits, whatever it holds.
    const auto channel = readInt (mapping.getParent()[IDs::midi_channel]);
    mapping.setProperty (IDs::aux_midi, auxMidiToString (auxMidiForMenuId (id, channel)), nullptr);
    mapping.removeProperty (IDs::midi_learn, nullptr);
    setMenuItemEnabled (auxMidiMenu::none, true);
}

void AuxMidiSelection::tickMenuItem (int itemId)
{
    for (juce::PopupMenu::MenuItemIterator items (menu, true); items.next();)
    {
        auto& item = items.getItem();
        item.isTicked = item.itemID == itemId && item.subMenu == nullptr;
    }
}

void AuxMidiSelection::setMenuItemEnabled (int itemId, bool enabled)
{
    for (juce::PopupMenu::MenuItemIterator items (menu, true); items.next();)
        if (auto& item = items.getItem(); item.itemID == itemId)
            item.isEnabled = enabled;
}

void AuxMidiSelection::updatePulse()
{
    if (!mapping.hasProperty (IDs::midi_learn))
        pulse.reset();
    else if (pulse == nullptr)
        pulse = std::make_unique<PulsingComponent> (*this);
}

void AuxMidiSelection::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree != mapping && !tree.isAChildOf (mapping))
        return;

    if (property == IDs::aux_midi)
    {
        // A choice made from the keyboard leaves the keyboard on the button that shows it.
        const auto hadFocus = button->hasKeyboardFocus (true);
        removeChildComponent (button.get());
        initializeButton();
        if (hadFocus)
            button->grabKeyboardFocus();

        // A learnt message arrives as it was played: it is stored again on the preset's channel.
        if (mapping.hasProperty (IDs::aux_midi))
            onMenuResult (auxMidiMenuId (decodeAuxMidi (mapping)));

        resized();
        repaint();
    }
    else if (property == IDs::midi_learn)
    {
        updatePulse();
    }
}

void AuxMidiSelection::LookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button,
                                                    bool shouldDrawButtonAsHighlighted, bool)
{
    auto colour = button.findColour (juce::TextButton::textColourOffId);
    if (button.getToggleState())
        colour = button.findColour (juce::TextButton::textColourOnId);
    else if (shouldDrawButtonAsHighlighted)
        colour = findColour (juce::Label::textColourId);

    drawButtonTextWithColour (g, button, colour, juce::Justification::centred, false, true);
}
