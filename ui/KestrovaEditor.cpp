#include "ui/KestrovaEditor.h"

#include "processor/EditorLink.h"
#include "processor/ProcessorModel.h"
#include "ui/views/MainView.h"

KestrovaEditor::KestrovaEditor (juce::AudioProcessor& processorToEdit, EditorLink& linkToProcessor)
    : juce::AudioProcessorEditor (processorToEdit)
    , link (linkToProcessor)
    , mainView (std::make_unique<MainView> (linkToProcessor, linkToProcessor.getModel().getState(),
                                            linkToProcessor.getModel().getUndoManager(), &alerts))
    , focusReturn ([this]() -> juce::Component* { return mainView.get(); })
{
    alerts.warnAtStartUp (link, link.getModel().getState());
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
    mainView = std::make_unique<MainView> (link, link.getModel().getState(), link.getModel().getUndoManager(),
                                           &alerts);
    // Laid out before it shows: every bound set on a component on screen asks the display whether the
    // window is minimised, a round trip for each row of a long preset list.
    addChildComponent (*mainView);
    resized();
    mainView->setVisible (true);
}
