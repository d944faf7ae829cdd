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

    // The plug-in a gesture moves follows the node.
    owner.gesturePayloads.publishCurrentPreset();

    // The new preset sounds at once; the old one keeps sounding until it has faded out.
    if (node != nullptr && node->userRequestedBypass())
        node->setBypassed (false);

    if (switched && playing)
        bypassWaitsForFade = true;

    if (bypassWaitsForFade)
        publishSoundingNodes();
    else
        applyBypass();
}

void PresetSwitcher::setPlaying (bool isPlaying)
{
    playing = isPlaying;
    if (!playing)
        finishSwitch();
    // The block size may have changed with the device.
    publishSoundingNodes();
}

void PresetSwitcher::finishSwitch()
{
    if (!bypassWaitsForFade)
        return;
    if (playing && !owner.plugins.getSoundingPlugins().hasFadedOut())
        return;

    bypassWaitsForFade = false;
    applyBypass();
}

void PresetSwitcher::publishSoundingNodes()
{
    SoundingPlugins::Nodes current, leaving;
    for (auto* node : owner.plugins.getGraph().getNodes())
        if (owner.presetGraph.isPluginNode (*node) && !node->userRequestedBypass())
            (node->nodeID == currentNode ? current : leaving).emplace_back (node);
    owner.plugins.getSoundingPlugins().publish (current, leaving, owner.plugins.getGraph().getBlockSize(),
                                                owner.plugins.getGraph().getSampleRate());
}

void PresetSwitcher::applyBypass()
{
    // A node is touched only when its bypass changes: a plug-in's bypass parameter notifies its
    // listeners, and the processor is one of them.
    for (auto* node : owner.plugins.getGraph().getNodes())
    {
        const auto bypass = node->nodeID != currentNode;
        if (owner.presetGraph.isPluginNode (*node) && node->userRequestedBypass() != bypass)
            node->setBypassed (bypass);
    }
    publishSoundingNodes();

    // Until the device is prepared no plug-in is made, so a missing node is no failure yet; the
    // plug-ins made then patch the preset again.
    if (owner.plugins.getGraph().getNodeForId (currentNode) != nullptr)
        logMessage ("Preset patched successfully: {} ({})", getPresetName (currentPreset),
                    currentPreset[IDs::id].toString());
    else if (currentPreset.getChildWithName (IDs::PLUGIN).isValid() &&
             owner.plugins.getAudioInputNode() != nullptr)
        logMessage ("Error patching node for preset: {} ({})", getPresetName (currentPreset),
                    currentPreset[IDs::id].toString());
}
