#pragma once

#include "processor/ProcessorView.h"

#include <juce_audio_processors/juce_audio_processors.h>

class KestrovaAudioProcessor;

// The processor's editor. Until the editor views exist it shows only the program's name and the
// current preset, so that the window has something honest to show.
class KestrovaEditor : public juce::AudioProcessorEditor,
                       public ProcessorView,
                       private juce::ValueTree::Listener
{
public:
    explicit KestrovaEditor (KestrovaAudioProcessor& processorToEdit);
    ~KestrovaEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    void resetView() override;

    juce::String getShownPresetName() const { return presetName.getText(); }

private:
    // Another preset becomes current by a switch (Up, Down, a digit, a controller), a rename or a
    // change of the bank shown: the name follows the model, not only a reset of the view.
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { showCurrentPresetName(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { showCurrentPresetName(); }
    void showCurrentPresetName();

    KestrovaAudioProcessor& processor;
    juce::ValueTree state;
    juce::Label title{{}, "Kestrova"};
    juce::Label presetName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestrovaEditor)
};
