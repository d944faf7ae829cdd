#include "ui/views/HeaderLookAndFeel.h"

HeaderLookAndFeel::HeaderLookAndFeel()
{
    setColour (juce::TextButton::textColourOnId, Palette::text);
    setColour (juce::TextButton::textColourOffId, Palette::inactiveText);
    setColour (juce::TextButton::buttonColourId, Palette::buttonBackground);
    setColour (juce::TextButton::buttonOnColourId, Palette::accent);
    setColour (juce::Label::textColourId, Palette::secondaryText);
    setColour (juce::ComboBox::textColourId, Palette::text);
    setColour (juce::ComboBox::backgroundColourId, Palette::buttonBackground);
    setColour (juce::ComboBox::outlineColourId, Palette::outline);
}

std::optional<juce::Colour> HeaderLookAndFeel::backgroundFill (juce::Colour colour, bool toggledOn,
                                                               bool highlighted, bool down)
{
    if (!toggledOn)
        return std::nullopt;
    if (highlighted)
        return colour.contrasting (0.2f);
    if (down)
        return colour.contrasting (0.05f);
    return colour;
}

void HeaderLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                              const juce::Colour& backgroundColour,
                                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto fill = backgroundFill (backgroundColour, button.getToggleState(),
                                      shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
    if (!fill)
        return;

    g.setColour (*fill);
    g.fillRect (juce::Rectangle<float> (0.5f, 0.5f, (float) juce::jmax (0, button.getWidth() - 1),
                                        (float) juce::jmax (0, button.getHeight() - 1)));
}

void HeaderLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button,
                                        bool shouldDrawButtonAsHighlighted, bool)
{
    const auto colour = button.getToggleState() ? button.findColour (juce::TextButton::textColourOnId)
                        : shouldDrawButtonAsHighlighted
                            ? findColour (juce::Label::textColourId)
                            : button.findColour (juce::TextButton::textColourOffId);
    drawButtonTextWithColour (g, button, colour, juce::Justification::centred, false, false);
}

juce::Label* HeaderLookAndFeel::createComboBoxTextBox (juce::ComboBox&)
{
    auto* label = new juce::Label();
    label->setMinimumHorizontalScale (1.0f);
    return label;
}

void NoComboBoxIconLookAndFeel::drawComboBox (juce::Graphics& g, int, int, bool, int, int, int, int,
                                              juce::ComboBox& box)
{
    drawComboBoxWithColours (g, box, Palette::secondaryText, Palette::text, false);
}

void NoComboBoxIconLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    label.setBounds (0, 0, box.getWidth(), box.getHeight());
    label.setFont (getComboBoxFont (box));
}
