#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class KestrovaAudioProcessor;

// Makes, shows, hides and deletes the plug-in windows the processor keeps, one per plug-in node. The
// windows come from the services' factory; a processor without one (the headless suites) has none.
// Windows are touched on the message thread only.
class PluginWindows
{
public:
    explicit PluginWindows (KestrovaAudioProcessor& processor);

    void createWindow (const juce::ValueTree& preset, juce::AudioProcessorGraph::Node::Ptr node);
    void deleteWindow (const juce::AudioProcessorGraph::Node* node);

    // Shows the window of the preset's node and hides every other. With bringToFront false the main
    // window is brought back in front of it.
    void selectPluginWindow (const juce::ValueTree& preset, bool bringToFront);
    void hideAll();

    // The header's request: the current preset's window, in front.
    void showCurrent();
    // After the plug-ins are made: the current preset's window when it opens by default.
    void showCurrentIfOpenByDefault (bool bringToFront);

private:
    void logPageView (const juce::ValueTree& preset);

    KestrovaAudioProcessor& owner;
};
