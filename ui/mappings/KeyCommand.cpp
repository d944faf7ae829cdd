#include "ui/mappings/KeyCommand.h"

#include "core/IdentifiersModel.h"
#include "ui/mappings/MappingRules.h"

namespace
{
constexpr auto problemLineFontHeight = 14.0f;
} // namespace

KeyCommand::KeyCommand (juce::ValueTree mappingToEdit, juce::UndoManager& undoManagerToUse)
    : mapping (std::move (mappingToEdit))
    , undoManager (undoManagerToUse)
{
    addAndMakeVisible (button);
    button.onClick = [this]
    {
        if (mapping.hasProperty (IDs::key_learn))
        {
            mapping.removeProperty (IDs::key_learn, nullptr);
            mapping.removeProperty (IDs::key_command, nullptr);
        }
        else
        {
            mapping.setProperty (IDs::key_learn, true, nullptr);
        }
    };
    button.setLookAndFeel (&buttonLookAndFeel);

    problemLine.setFont (juce::Font (problemLineFontHeight));
    problemLine.setColour (juce::Label::textColourId, Palette::accentLight);
    problemLine.setJustificationType (juce::Justification::centredLeft);
    problemLine.setBorderSize ({});
    problemLine.setInterceptsMouseClicks (false, false);

    if (mapping.hasProperty (IDs::key_command))
        updateButton();

    mapping.addListener (this);
}

KeyCommand::~KeyCommand()
{
    mapping.removeListener (this);
    pulse.reset();
    stopListening();

    // Learning ends with its selector: a flag left behind would make the next selector's first click
    // look like a cancel and erase the stored key.
    mapping.removeProperty (IDs::key_learn, nullptr);

    button.setLookAndFeel (nullptr);
}

void KeyCommand::mouseDown (const juce::MouseEvent& event)
{
    if (event.originalComponent != &button)
        mapping.removeProperty (IDs::key_learn, nullptr);
}

void KeyCommand::resized()
{
    button.setBounds (getLocalBounds());
}

void KeyCommand::visibilityChanged()
{
    updateProblemLine();
}

int KeyCommand::getLabelWidth (int height)
{
    if (!mapping.hasProperty (IDs::key_command))
        return 0;

    // Wider names are squeezed rather than leave the editor's own controls no room.
    constexpr auto widest = 70;
    const auto font = buttonLookAndFeel.getTextButtonFont (button, height);
    return juce::jmin (widest, juce::roundToInt (font.getStringWidthFloat (button.getButtonText())) + 4);
}

void KeyCommand::updateButton()
{
    const auto hasKey = mapping.hasProperty (IDs::key_command);
    button.setButtonText (hasKey ? keyCommandText (mapping) : juce::String ("Key"));
    button.setColour (juce::TextButton::textColourOffId, hasKey ? Palette::text : Palette::accent);
    const auto problem = getProblem();
    button.setTooltip (problem);
    // A tooltip never shows to the keyboard: the line tells everyone, and a screen reader reads the why.
    button.setHelpText (problem);
    problemLine.setText (problem.isEmpty() ? juce::String()
                                           : "This keyboard cannot type " + keyCommandText (mapping),
                         juce::dontSendNotification);
    updateProblemLine();

    // The row gives the name the room it needs.
    if (auto* parent = getParentComponent())
        parent->resized();
}

void KeyCommand::updateProblemLine()
{
    problemLine.setVisible (isVisible() && problemLine.getText().isNotEmpty());
}

juce::String KeyCommand::getProblem() const
{
    const auto key = juce::KeyPress::createFromDescription (mapping[IDs::key_command].toString());
    if (!mapping.hasProperty (IDs::key_command) || keyboard::canType (key))
        return {};
    return "This keyboard has no key for " + keyCommandText (mapping) +
           " and none to spare for it: the key command cannot be typed";
}

void KeyCommand::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree != mapping)
        return;

    if (property == IDs::key_command)
    {
        updateButton();
    }
    else if (property == IDs::key_learn)
    {
        if (mapping.hasProperty (IDs::key_learn))
        {
            pulse = std::make_unique<PulsingComponent> (*this);
            stopListening();
            keyboardListener = keyboard::addKeyboardListener (
                [this] (const juce::KeyPress& key)
                {
                    capture (key);
                    return true;
                });
            // Presses elsewhere end learning; they are watched only while learning, as the watch
            // keeps the program awake.
            juce::Desktop::getInstance().addGlobalMouseListener (this);
        }
        else
        {
            stopListening();
            pulse.reset();
            button.setColour (juce::TextButton::textColourOffId,
                              mapping.hasProperty (IDs::key_command) ? Palette::text : Palette::accent);
        }
    }
}

void KeyCommand::stopListening()
{
    if (keyboardListener == nullptr)
        return;

    keyboardListener.reset();
    juce::Desktop::getInstance().removeGlobalMouseListener (this);
}

void KeyCommand::capture (const juce::KeyPress& key)
{
    // Called inside the keyboard layer's walk over its listeners, which must not change under it.
    juce::MessageManager::callAsync (
        [safeThis = juce::Component::SafePointer<KeyCommand> (this), key]
        {
            if (safeThis != nullptr)
                safeThis->storeKey (key);
        });
}

void KeyCommand::storeKey (const juce::KeyPress& key)
{
    // Only the first key of a learning counts; keys typed before its task ran come after it.
    if (!mapping.hasProperty (IDs::key_learn))
        return;

    mapping.removeProperty (IDs::key_learn, nullptr);
    mapping.setProperty (IDs::key_command, key.getTextDescription(), &undoManager);
}

juce::Font KeyCommand::LookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    return juce::Font ("Verdana", juce::jmin (0.6f * (float) buttonHeight, 16.0f), juce::Font::plain);
}

void KeyCommand::LookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button,
                                              bool shouldDrawButtonAsHighlighted, bool)
{
    g.setFont (getTextButtonFont (button, button.getHeight()));
    g.setColour (button.findColour (shouldDrawButtonAsHighlighted ? juce::TextButton::textColourOnId
                                                                  : juce::TextButton::textColourOffId));
    g.drawFittedText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, 1, 0.7f);
}
