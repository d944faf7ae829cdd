#include "ui/views/AnalyticsOverlay.h"

#include "core/IdentifiersModel.h"
#include "lookandfeel/Palette.h"

void AnalyticsOverlay::LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                          const juce::Colour& backgroundColour,
                                                          bool highlighted, bool down)
{
    if (!highlighted && !down)
        return;

    g.setColour (backgroundColour);
    g.fillRect (button.getLocalBounds().toFloat());
}

juce::Font AnalyticsOverlay::LookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    return juce::Font (juce::jmin (static_cast<float> (buttonHeight) * 0.6f, maxFontHeight));
}

AnalyticsOverlay::AnalyticsOverlay (juce::ValueTree stateTree)
    : state (std::move (stateTree))
{
    setLookAndFeel (&lookAndFeel);

    addAndMakeVisible (yesButton);
    addAndMakeVisible (noButton);

    // The main view deletes the overlay as either write lands: it must be the handler's last act.
    // The write goes through a copy of the handle, since the overlay and its members go with it.
    yesButton.onClick = [this]
    {
        auto root = state;
        root.setProperty (IDs::analytics_enabled, true, nullptr);
    };
    noButton.onClick = [this]
    {
        auto root = state;
        root.setProperty (IDs::analytics_enabled, false, nullptr);
    };

    yesButton.setLookAndFeel (&yesLookAndFeel);
    noButton.setLookAndFeel (&noLookAndFeel);
}

AnalyticsOverlay::~AnalyticsOverlay()
{
    setLookAndFeel (nullptr);
    yesButton.setLookAndFeel (nullptr);
    noButton.setLookAndFeel (nullptr);
}

void AnalyticsOverlay::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId).withAlpha (0.9f));

    g.setColour (Palette::text);
    g.setFont (g.getCurrentFont().withHeight (24.0f));
    g.drawText (titleText, titleBounds, juce::Justification::centred, false);

    g.setFont (g.getCurrentFont().withHeight (16.0f));
    g.drawFittedText (explanationText, textBounds, juce::Justification::centred, 2, 1.0f);
}

void AnalyticsOverlay::resized()
{
    const auto bounds = getLocalBounds();
    const auto cx = bounds.getX() + (bounds.getWidth() - 400) / 2;
    const auto cy = bounds.getY() + (bounds.getHeight() - 200) / 2;

    titleBounds = {cx, cy - 50, 400, 50};
    textBounds = {cx, cy, 400, 50};
    yesButton.setBounds (cx, cy + 60, 400, 40);
    noButton.setBounds (cx, cy + 100, 400, 40);
}
