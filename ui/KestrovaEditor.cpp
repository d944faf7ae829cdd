#include "ui/KestrovaEditor.h"

#include "processor/KestrovaAudioProcessor.h"
#include "ui/views/MainView.h"

KestrovaEditor::KestrovaEditor (KestrovaAudioProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit)
    , processor (processorToEdit)
    , mainView (std::make_unique<MainView> (processorToEdit, processorToEdit.getModel().getState(),
                                            processorToEdit.getModel().getUndoManager(), &alerts))
{
    alerts.warnAtStartUp (processor, processor.getModel().getState());
    addAndMakeVisible (*mainView);
    setSize (830, 670);
}

KestrovaEditor::~KestrovaEditor()
{
    mainView.reset();
}

void KestrovaEditor::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void KestrovaEditor::resized()
{
    mainView->setBounds (getLocalBounds());
}

void KestrovaEditor::resetView()
{
    removeChildComponent (mainView.get());
    mainView = std::make_unique<MainView> (processor, processor.getModel().getState(),
                                           processor.getModel().getUndoManager(), &alerts);
    addAndMakeVisible (*mainView);
    resized();
}
