#include "processor/PresetSwitcher.h"

#include "core/IdentifiersModel.h"
#include "core/Log.h"
#include "processor/KestrovaAudioProcessor.h"

PresetSwitcher::PresetSwitcher (KestrovaAudioProcessor& processor)
    : owner (processor)
{
}

void PresetSwitcher::requestRepatch()
{
    const auto preset = owner.getCurrentPreset();
    const auto node = owner.getNodeForPreset (preset);
    const auto nodeId = node != nullptr ? node->nodeID : juce::AudioProcessorGraph::NodeID();
    const auto switched = preset != currentPreset || nodeId != currentNode;
    currentPreset = preset;
    currentNode = nodeId;

    // The new preset sounds at once; the old one keeps sounding until its notes are off.
    if (node != nullptr && node->userRequestedBypass())
        node->setBypassed (false);

    if (switched && playing)
    {
        publishSoundingNodes();
        bypassWaitsForSilence = true;
        switchesRequested.fetch_add (1);
        return;
    }
    if (!bypassWaitsForSilence)
        applyBypass();
    else
        publishSoundingNodes();
}

void PresetSwitcher::setPlaying (bool isPlaying)
{
    playing = isPlaying;
    if (!playing)
        finishSwitch();
    // The block size may have changed with the device.
    publishSoundingNodes();
}

bool PresetSwitcher::silenceAfterSwitch (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept
{
    const auto requested = switchesRequested.load();
    if (requested == switchesSilenced.load (std::memory_order_relaxed))
        return false;

    midi.clear();
    for (int channel = 1; channel <= 16; ++channel)
        midi.addEvent (juce::MidiMessage::allNotesOff (channel), 0);
    owner.soundingPlugins.render (buffer, midi);
    midi.clear();

    switchesSilenced.store (requested);
    return true;
}

void PresetSwitcher::finishSwitch()
{
    if (!bypassWaitsForSilence)
        return;
    if (playing && switchesSilenced.load() != switchesRequested.load())
        return;

    bypassWaitsForSilence = false;
    applyBypass();
}

void PresetSwitcher::publishSoundingNodes()
{
    std::vector<juce::AudioProcessorGraph::Node::Ptr> sounding;
    for (auto* node : owner.graph.getNodes())
        if (owner.presetGraph.isPluginNode (*node) && !node->userRequestedBypass())
            sounding.emplace_back (node);
    owner.soundingPlugins.publish (sounding, owner.graph.getBlockSize());
}

void PresetSwitcher::applyBypass()
{
    // A node is touched only when its bypass changes: a plug-in's bypass parameter notifies its
    // listeners, and the processor is one of them.
    for (auto* node : owner.graph.getNodes())
    {
        const auto bypass = node->nodeID != currentNode;
        if (owner.presetGraph.isPluginNode (*node) && node->userRequestedBypass() != bypass)
            node->setBypassed (bypass);
    }
    publishSoundingNodes();

    // Until the device is prepared no plug-in is made, so a missing node is no failure yet; the
    // plug-ins made then patch the preset again.
    if (owner.graph.getNodeForId (currentNode) != nullptr)
        logMessage ("Preset patched successfully: {} ({})", getPresetName (currentPreset),
                    currentPreset[IDs::id].toString());
    else if (currentPreset.getChildWithName (IDs::PLUGIN).isValid() && owner.audioInputNode != nullptr)
        logMessage ("Error patching node for preset: {} ({})", getPresetName (currentPreset),
                    currentPreset[IDs::id].toString());
}
