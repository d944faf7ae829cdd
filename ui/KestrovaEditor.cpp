#include "ui/KestrovaEditor.h"

#include "processor/KestrovaAudioProcessor.h"
#include "processor/PresetBank.h"

KestrovaEditor::KestrovaEditor (KestrovaAudioProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit)
    , processor (processorToEdit)
{
    title.setJustificationType (juce::Justification::centred);
    title.setFont (juce::Font (28.0f, juce::Font::bold));
    addAndMakeVisible (title);

    presetName.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (presetName);

    resetView();
    setSize (830, 670);
}

void KestrovaEditor::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void KestrovaEditor::resized()
{
    auto bounds = getLocalBounds().withSizeKeepingCentre (getWidth(), 80);
    title.setBounds (bounds.removeFromTop (40));
    presetName.setBounds (bounds);
}

void KestrovaEditor::resetView()
{
    presetName.setText (getPresetName (processor.getCurrentPreset()), juce::dontSendNotification);
    resized();
}
