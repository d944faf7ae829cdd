#pragma once

#include "hosting/PluginWindow.h"

// The list of a plug-in's programs, one label row each.
class PluginWindow::ProgramAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr int rowHeight = 25;

    explicit ProgramAudioProcessorEditor (juce::AudioProcessor& processor);
    ~ProgramAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    const juce::PropertyPanel& getPanel() const { return panel; }

    // A row that only shows the program's name.
    class PropertyComp : public juce::PropertyComponent, private juce::AudioProcessorListener
    {
    public:
        PropertyComp (const juce::String& name, juce::AudioProcessor& processor);
        ~PropertyComp() override;

        void refresh() override {}

    private:
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

        juce::AudioProcessor& owner;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PropertyComp)
    };

private:
    juce::PropertyPanel panel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProgramAudioProcessorEditor)
};
