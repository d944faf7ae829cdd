#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class GesturePayloads;
class PluginHost;
class PresetNodes;
class ProcessorModel;

// Switches the sounding plug-in to the current preset's. Every plug-in node stays in the graph and the
// message thread bypasses all but the current one; the audio thread never touches a plug-in's set-up.
// On a real preset switch the new plug-in plays from the next block on, with that block's MIDI, while
// the old one leaves: it hears its pedals lifted, its notes turned off and its wheels and pressure put
// back to rest, and fades out; it is bypassed only once it has faded out.
class PresetSwitcher
{
public:
    // The gestures are built after the switcher: they are not told while it is built.
    PresetSwitcher (PluginHost& plugins, const ProcessorModel& model, const PresetNodes& nodes,
                    GesturePayloads& gestures);

    // Message thread: makes the preset that is current now the sounding one.
    void requestRepatch();

    // Message thread: whether blocks are being played (between prepareToPlay and releaseResources).
    void setPlaying (bool isPlaying);
    bool isPlaying() const noexcept { return playing; }

    // Message thread: bypasses the nodes of a switch once they have faded out.
    void finishSwitch();

private:
    void applyBypass();
    // The current node plays; every other node not bypassed is leaving.
    void publishSoundingNodes();

    PluginHost& plugins;
    const ProcessorModel& model;
    const PresetNodes& nodes;
    GesturePayloads& gestures;
    juce::ValueTree currentPreset;
    // An id, not a pointer: a node taken out of the graph is not kept alive here.
    juce::AudioProcessorGraph::NodeID currentNode;
    bool bypassWaitsForFade = false;
    bool playing = false;
};
