#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

class PluginHost;
class PluginWindow;
class PresetNodes;
class ProcessorModel;
class UsageLog;

// Makes, shows, hides and deletes the plug-in windows the processor keeps, one per plug-in node. The
// windows come from the services' factory; a processor without one (the headless suites) has none.
// Windows are touched on the message thread only.
class PluginWindows
{
public:
    // The window of a new plug-in node, hidden, for the preset that plays it.
    using WindowFactory = std::function<std::unique_ptr<PluginWindow> (
        const juce::ValueTree& preset, juce::AudioProcessorGraph::Node::Ptr node)>;

    // The nodes are not asked for while the windows' keeper is built.
    PluginWindows (PluginHost& plugins, const PresetNodes& nodes, const ProcessorModel& model,
                   UsageLog& usage, WindowFactory windowFactory);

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

    juce::OwnedArray<PluginWindow>& windows;
    const PresetNodes& nodes;
    const ProcessorModel& model;
    UsageLog& usage;
    const WindowFactory createPluginWindow;
};
