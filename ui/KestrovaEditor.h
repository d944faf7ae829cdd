#pragma once

#include "processor/ProcessorView.h"
#include "ui/views/AlertQueue.h"
#include "ui/views/FocusReturn.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class EditorLink;
class MainView;

// The processor's editor: it shows the main view, and replaces it when the processor asks for a
// fresh view after a new preset bank arrived. Its warnings outlive the views: the start-up warnings
// come once, a second after it is built, whichever view stands by then.
class KestrovaEditor : public juce::AudioProcessorEditor, public ProcessorView
{
public:
    KestrovaEditor (juce::AudioProcessor& processorToEdit, EditorLink& link);
    ~KestrovaEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    void resetView() override;

    MainView& getMainView() noexcept { return *mainView; }
    AlertQueue& getAlerts() noexcept { return alerts; }

private:
    EditorLink& link;
    AlertQueue alerts{*this};
    std::unique_ptr<MainView> mainView;
    // The focus comes back to the view's control from the dialogs and questions over the window, also into
    // a view rebuilt meanwhile.
    FocusReturn focusReturn;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestrovaEditor)
};
