#include "ui/views/BankLoadingNotice.h"

#include "lookandfeel/Palette.h"

BankLoadingNotice::BankLoadingNotice()
{
    bar.setColour (juce::ProgressBar::backgroundColourId, Palette::sidebarBackground);
    bar.setColour (juce::ProgressBar::foregroundColourId, Palette::accent);
    addAndMakeVisible (bar);
    setProgress (0, 0);
}

void BankLoadingNotice::setProgress (int made, int total)
{
    progress = total > 0 ? juce::jlimit (0.0, 1.0, (double) made / total) : 0.0;
    text = "Loading presets: " + juce::String (made) + " of " + juce::String (total);
    bar.setTextToDisplay (text);
    bar.repaint();
}

void BankLoadingNotice::paint (juce::Graphics& g)
{
    g.fillAll (Palette::windowBackground.withAlpha (0.9f));
}

void BankLoadingNotice::resized()
{
    // Above the middle: the confirmation that started the load is still on screen there.
    bar.setBounds (getLocalBounds().withTrimmedTop (100).withSizeKeepingCentre (360, 28).withY (100));
}
