#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Which node of the graph plays a preset's plug-in. Message thread.
class PresetNodes
{
public:
    virtual ~PresetNodes() = default;

    // None when the preset has no plug-in node (yet).
    virtual juce::AudioProcessorGraph::Node::Ptr getNodeForPreset (const juce::ValueTree& preset) const = 0;
    // False for the graph's input and output nodes.
    virtual bool isPluginNode (const juce::AudioProcessorGraph::Node& node) const = 0;
};
