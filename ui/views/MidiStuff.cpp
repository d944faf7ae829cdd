#include "ui/views/MidiStuff.h"

#include "core/IdentifiersModel.h"
#include "core/PresetCodec.h"
#include "ui/widgets/Icons.h"

#include <BinaryData.h>

namespace
{
constexpr int numChannels = 16;
constexpr int numMidiValues = 128;

const char* const labelTexts[] = {"Channel", "Bank MSB", "Bank LSB", "Program"};
} // namespace

int midiItemId (const juce::ValueTree& preset, const juce::Identifier& property)
{
    const auto isChannel = property == IDs::midi_channel;
    auto stored = getOptionalIntProperty (preset, property);
    if (!stored && isChannel)
        stored = 0;

    const auto numValues = isChannel ? numChannels : numMidiValues;
    if (!stored || *stored < 0 || *stored >= numValues)
        return 0;
    return *stored + 1;
}

std::optional<int> midiValue (int itemId)
{
    if (itemId < 1 || itemId > numMidiValues)
        return std::nullopt;
    return itemId - 1;
}

bool shouldHidePopup (juce::Point<int> press, juce::Rectangle<int> iconScreenBounds,
                      juce::Rectangle<int> popupScreenBounds)
{
    return !iconScreenBounds.contains (press) && !popupScreenBounds.contains (press);
}

MidiStuff::MidiStuff (juce::ValueTree preset, juce::UndoManager& undoManager)
    : popup (preset, undoManager)
{
    popup.setVisible (false);
    popup.setAlwaysOnTop (true);
    popup.onDismiss = [this] { showPopup (false); };

    addAndMakeVisible (iconButton);

    setRecolouredImages (iconButton, BinaryData::MIDInew_svg, Palette::text, Palette::inactiveText);

    iconButton.onClick = [this] { showPopup (!isPopupShown()); };
}

MidiStuff::~MidiStuff()
{
    showPopup (false);
}

bool MidiStuff::isPopupShown() const
{
    return popup.isVisible() && popup.isOnDesktop();
}

void MidiStuff::showPopup (bool show)
{
    // The popup is a window of its own only while it shows, and presses elsewhere are watched only
    // then: a hidden native window and a global mouse watch each wake the program many times a second.
    if (show)
    {
        const auto bounds = getScreenBounds();
        popup.setTopRightPosition (bounds.getRight(), bounds.getBottom());
        if (!popup.isOnDesktop())
        {
            popup.addToDesktop (juce::ComponentPeer::windowIsTemporary);
            juce::Desktop::getInstance().addGlobalMouseListener (this);
        }
        // Opened from the keyboard, its controls are marked as the header's are.
        KestrovaLookAndFeel::showFocusMarks (popup, KestrovaLookAndFeel::areFocusMarksShown (*this));
        popup.setVisible (true);
        popup.grabKeyboardFocus();
        return;
    }

    if (popup.isOnDesktop())
        juce::Desktop::getInstance().removeGlobalMouseListener (this);
    popup.setVisible (false);
    popup.removeFromDesktop();
}

void MidiStuff::resized()
{
    iconButton.setBounds (getLocalBounds());
}

void MidiStuff::mouseDown (const juce::MouseEvent& event)
{
    if (!isPopupShown())
        return;

    if (shouldHidePopup (event.getScreenPosition(), iconButton.getScreenBounds(), popup.getScreenBounds()))
        showPopup (false);
    else
        KestrovaLookAndFeel::showFocusMarks (popup, false);
}

//==============================================================================
const std::array<juce::Identifier, 4>& MidiStuff::PopupComponent::settings()
{
    static const std::array<juce::Identifier, 4> properties{IDs::midi_channel, IDs::midi_bank_msb,
                                                            IDs::midi_bank_lsb, IDs::midi_program};
    return properties;
}

MidiStuff::PopupComponent::PopupComponent (juce::ValueTree presetToEdit, juce::UndoManager& undo)
    : preset (std::move (presetToEdit))
    , undoManager (undo)
{
    for (auto& box : boxes)
        addAndMakeVisible (box);
    for (std::size_t index = 0; index < labels.size(); ++index)
    {
        labels[index].setText (labelTexts[index], juce::dontSendNotification);
        addAndMakeVisible (labels[index]);
    }
    addAndMakeVisible (learnButton);
    // Each of them shows the mark of the keyboard's focus while the marks are shown.
    for (auto& box : boxes)
        box.setHasFocusOutline (true);
    learnButton.setHasFocusOutline (true);

    for (std::size_t index = 0; index < boxes.size(); ++index)
    {
        auto& box = boxes[index];
        const auto& property = settings()[index];
        box.setLookAndFeel (&comboLookAndFeel);
        box.setColour (juce::ComboBox::outlineColourId, findColour (juce::PopupMenu::backgroundColourId));

        if (property == IDs::midi_channel)
        {
            box.addItemList (
                []
                {
                    juce::StringArray numbers;
                    for (auto number = 1; number <= numChannels; ++number)
                        numbers.add (juce::String (number));
                    return numbers;
                }(),
                1);
        }
        else
        {
            box.addItem ("None", noneItemId);
            for (auto number = 1; number <= numMidiValues; ++number)
                box.addItem (juce::String (number), number);
            box.setTextWhenNothingSelected ("None");
        }

        // Showing what is stored never writes: a value out of range shows "None" and stays as it is.
        showStoredValue (index);

        box.onChange = [this, &box, property]
        {
            if (box.getSelectedId() == noneItemId)
            {
                box.setSelectedId (0, juce::dontSendNotification);
                preset.removeProperty (property, &undoManager);
            }
            else if (const auto value = midiValue (box.getSelectedId()))
            {
                preset.setProperty (property, *value, &undoManager);
            }
        };
    }

    learnButton.setLookAndFeel (&buttonLookAndFeel);
    learnButton.onClick = [this]
    {
        if (preset.hasProperty (IDs::midi_learn))
            preset.removeProperty (IDs::midi_learn, nullptr);
        else
            preset.setProperty (IDs::midi_learn, true, nullptr);
    };

    updateLearnPulse();
    preset.addListener (this);
    setSize (150, 120);
}

MidiStuff::PopupComponent::~PopupComponent()
{
    preset.removeListener (this);
    learnPulse.reset();
    learnButton.setLookAndFeel (nullptr);
    for (auto& box : boxes)
        box.setLookAndFeel (nullptr);
}

juce::ComboBox& MidiStuff::PopupComponent::getBox (const juce::Identifier& property)
{
    const auto found = std::find (settings().begin(), settings().end(), property);
    jassert (found != settings().end());
    return boxes[(std::size_t) std::distance (settings().begin(), found)];
}

void MidiStuff::PopupComponent::showStoredValue (std::size_t index)
{
    boxes[index].setSelectedId (midiItemId (preset, settings()[index]), juce::dontSendNotification);
}

void MidiStuff::PopupComponent::updateLearnPulse()
{
    if (!preset.hasProperty (IDs::midi_learn))
        learnPulse.reset();
    else if (learnPulse == nullptr)
        learnPulse = std::make_unique<PulsingComponent> (learnButton);
}

bool MidiStuff::PopupComponent::keyPressed (const juce::KeyPress& key)
{
    // The framework moves the focus on a Tab no control took; the control it reaches is marked.
    if (key.isKeyCode (juce::KeyPress::tabKey))
    {
        KestrovaLookAndFeel::showFocusMarks (*this, true);
        return false;
    }

    if (key != juce::KeyPress::escapeKey || onDismiss == nullptr)
        return false;

    onDismiss();
    return true;
}

void MidiStuff::PopupComponent::paint (juce::Graphics& g)
{
    g.fillAll (findColour (juce::PopupMenu::backgroundColourId));
}

void MidiStuff::PopupComponent::resized()
{
    auto area = getLocalBounds().reduced (4);
    const auto rowHeight = (int) (area.getHeight() * 0.2);
    const auto labelWidth = juce::jmin (area.getWidth(), (int) (area.getWidth() * 0.5));

    for (std::size_t index = 0; index < boxes.size(); ++index)
    {
        auto row = area.removeFromTop (juce::jmin (rowHeight, area.getHeight()));
        labels[index].setBounds (row.removeFromLeft (labelWidth));
        boxes[index].setBounds (row);
    }
    learnButton.setBounds (area);
}

void MidiStuff::PopupComponent::valueTreePropertyChanged (juce::ValueTree& tree,
                                                          const juce::Identifier& property)
{
    if (tree != preset)
        return;

    if (property == IDs::midi_learn)
    {
        // Learning that starts again restarts the pulse from full opacity.
        learnPulse.reset();
        updateLearnPulse();
        return;
    }

    const auto found = std::find (settings().begin(), settings().end(), property);
    if (found != settings().end())
        showStoredValue ((std::size_t) std::distance (settings().begin(), found));
}

MidiStuff::PopupComponent::LookAndFeel::LookAndFeel()
{
    setColour (juce::TextButton::textColourOffId, Palette::text);
    setColour (juce::TextButton::textColourOnId, Palette::secondaryText);
}

void MidiStuff::PopupComponent::LookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button,
                                                             bool shouldDrawButtonAsHighlighted, bool)
{
    const auto colour = findColour (shouldDrawButtonAsHighlighted || button.getToggleState()
                                        ? juce::TextButton::textColourOnId
                                        : juce::TextButton::textColourOffId);
    drawButtonTextWithColour (g, button, colour, juce::Justification::centred, false, false);
}
