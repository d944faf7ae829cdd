#include "ui/mappings/MappingViewEmpty.h"

#include "core/SharedTables.h"
#include "ui/widgets/Icons.h"

MappingViewEmpty::MappingViewEmpty (const juce::ValueTree& preset, juce::UndoManager& undoManager)
{
    for (const auto& [kind, icon] : mappingTypeIcons)
        addAndMakeVisible (buttons.add (std::make_unique<ImageButton> (preset, undoManager, kind, icon)));

    addAndMakeVisible (overlay);

    // Entering or leaving any child counts as entering or leaving the cell.
    addMouseListener (this, true);
}

MappingViewEmpty::~MappingViewEmpty()
{
    removeMouseListener (this);
}

void MappingViewEmpty::mouseEnter (const juce::MouseEvent& event)
{
    if (overlay.isVisible() && !isTimerRunning())
    {
        fade.stillTicks = 0;
        fade.lastMousePosition = event.getEventRelativeTo (this).getPosition();
        startTimerHz (CoverFade::ticksPerSecond);
    }
}

void MappingViewEmpty::mouseExit (const juce::MouseEvent&)
{
    if (!isMouseOver (true))
    {
        fade.fading = true;
        startTimerHz (CoverFade::ticksPerSecond);
    }
}

void MappingViewEmpty::focusOfChildComponentChanged (FocusChangeType)
{
    // A kind button under the cover would take keys unseen, its focus mark hidden.
    if (hasKeyboardFocus (true))
    {
        stopTimer();
        overlay.setVisible (false);
    }
    else if (!isMouseOver (true))
    {
        stopTimer();
        fade.fading = false;
        overlay.setAlpha (1.0f);
        overlay.setVisible (true);
    }
    repaint();
}

void MappingViewEmpty::timerCallback()
{
    const auto wasFading = fade.fading;
    const auto step = fade.tick (getMouseXYRelative(), isMouseOver (true), overlay.getAlpha());
    if (step.stopTimer)
        stopTimer();

    if (wasFading)
    {
        overlay.setAlpha (step.alpha);
        overlay.setVisible (overlay.getAlpha() > 0.0f);
        repaint();
    }
}

void MappingViewEmpty::paint (juce::Graphics& g)
{
    const auto square = centredSquare (getLocalBounds());
    g.setColour (Palette::buttonBackground);
    g.fillRect (square);

    g.setColour (Palette::text);
    g.drawText ("Add Function +",
                juce::Rectangle<int> (square.getX() + 10, square.getY(),
                                      juce::jmax (0, square.getWidth() - 20),
                                      juce::jmin (juce::jmax (0, square.getHeight()), 30)),
                juce::Justification::centredLeft, true);

    g.setColour (Palette::windowBackground);
    for (auto* child : getChildren())
        g.drawRect (child->getBounds(), 1);
}

void MappingViewEmpty::resized()
{
    const auto bounds = layoutAddFunctionButtons (getLocalBounds(), buttons.size());
    for (int i = 0; i < buttons.size(); ++i)
        buttons[i]->setBounds (bounds[(std::size_t) i]);

    overlay.setBounds (centredSquare (getLocalBounds()));
}

void MappingViewEmpty::Overlay::paint (juce::Graphics& g)
{
    g.fillAll (Palette::buttonBackground);

    auto* lookAndFeel = dynamic_cast<KestrovaLookAndFeel*> (&getLookAndFeel());
    if (lookAndFeel == nullptr)
        return;

    auto bounds = getLocalBounds();
    const auto half = (int) (bounds.getHeight() * 0.5);

    g.setColour (isMouseOver (false) ? Palette::inactiveText : Palette::text);
    g.setFont (16.0f);
    g.drawText ("Add Function", bounds.removeFromBottom (half).reduced (2), juce::Justification::centredTop,
                true);

    g.setFont (lookAndFeel->boldFont.withHeight (20.0f));
    g.drawText ("+", bounds.removeFromTop (half).reduced (2), juce::Justification::centredBottom, true);
}

MappingViewEmpty::ImageButton::ImageButton (const juce::ValueTree& preset, juce::UndoManager& undoManager,
                                            int kind, const char* iconSvg)
{
    const auto normal = createRecolouredIcon (iconSvg, juce::Colours::white, Palette::accent);
    const auto over = createRecolouredIcon (iconSvg, juce::Colours::white, Palette::text);
    iconButton.setImages (normal.get(), over.get());
    iconButton.setComponentID (juce::String (kind));

    const auto name = mappingTypeNames.count (kind) != 0 ? mappingTypeNames.at (kind) : juce::String();
    textButton.setButtonText (name);

    const auto tooltip = "Create a new " + name + " function for this preset";
    setTooltip (tooltip);
    iconButton.setTooltip (tooltip);
    textButton.setTooltip (tooltip);

    for (auto* button : {static_cast<juce::Button*> (&iconButton), static_cast<juce::Button*> (&textButton)})
    {
        // The grid deletes this cell when the mapping arrives, so appending is the handler's last act.
        button->onClick = [parent = preset, undo = &undoManager, kind]() mutable
        { parent.appendChild (createDefaultMapping (kind), undo); };
        button->setLookAndFeel (&lookAndFeel);
        button->addMouseListener (this, true);
    }
    // One stop of the keyboard per kind: the icon and the name do the same.
    iconButton.setWantsKeyboardFocus (false);

    addAndMakeVisible (iconButton);
    addAndMakeVisible (textButton);
}

MappingViewEmpty::ImageButton::~ImageButton()
{
    iconButton.removeMouseListener (this);
    textButton.removeMouseListener (this);
    iconButton.setLookAndFeel (nullptr);
    textButton.setLookAndFeel (nullptr);
}

void MappingViewEmpty::ImageButton::mouseEnter (const juce::MouseEvent&)
{
    iconButton.setState (juce::Button::buttonOver);
}

void MappingViewEmpty::ImageButton::mouseExit (const juce::MouseEvent&)
{
    iconButton.setState (juce::Button::buttonNormal);
}

void MappingViewEmpty::ImageButton::mouseDown (const juce::MouseEvent& event)
{
    if (event.originalComponent == this)
        iconButton.triggerClick();
}

void MappingViewEmpty::ImageButton::resized()
{
    const auto layout = layoutKindButton (getLocalBounds());
    textButton.setBounds (layout.text);
    iconButton.setBounds (layout.icon);
}

juce::Font MappingViewEmpty::ImageButton::LookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return juce::Font (14.0f);
}

void MappingViewEmpty::ImageButton::LookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button,
                                                                 bool, bool)
{
    drawButtonTextWithColour (g, button, Palette::text, juce::Justification::centredTop, true, true);
}
