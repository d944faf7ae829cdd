#include "ui/KestrovaEditor.h"

#include "core/IdentifiersBluetooth.h"
#include "core/IdentifiersModel.h"
#include "core/TreeHelpers.h"
#include "processor/KestrovaAudioProcessor.h"
#include "processor/PresetBank.h"

KestrovaEditor::KestrovaEditor (KestrovaAudioProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit)
    , processor (processorToEdit)
    , state (processorToEdit.state)
{
    title.setJustificationType (juce::Justification::centred);
    title.setFont (juce::Font (28.0f, juce::Font::bold));
    addAndMakeVisible (title);

    presetName.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (presetName);

    resetView();
    setSize (830, 670);
    state.addListener (this);
}

KestrovaEditor::~KestrovaEditor()
{
    state.removeListener (this);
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
    showCurrentPresetName();
    resized();
}

void KestrovaEditor::showCurrentPresetName()
{
    presetName.setText (getPresetName (processor.getCurrentPreset()), juce::dontSendNotification);
}

void KestrovaEditor::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    if (property == IDs::selected_id || property == IDs::name || property == IDs::custom_preset_name ||
        property == IDs::selected || property == IDs::editing)
        showCurrentPresetName();
}
