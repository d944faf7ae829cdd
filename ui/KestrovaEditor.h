#pragma once

#include "processor/ProcessorView.h"

#include <juce_audio_processors/juce_audio_processors.h>

class KestrovaAudioProcessor;

// The processor's editor. Until the editor views exist it shows only the program's name and the
// current preset, so that the window has something honest to show.
class KestrovaEditor : public juce::AudioProcessorEditor, public ProcessorView
{
public:
    explicit KestrovaEditor (KestrovaAudioProcessor& processorToEdit);

    void paint (juce::Graphics& g) override;
    void resized() override;

    void resetView() override;

private:
    KestrovaAudioProcessor& processor;
    juce::Label title{{}, "Kestrova"};
    juce::Label presetName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestrovaEditor)
};
