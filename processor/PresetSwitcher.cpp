#include "processor/PresetSwitcher.h"

#include "core/IdentifiersModel.h"
#include "core/Log.h"
#include "core/ModelViews.h"
#include "core/TreeHelpers.h"
#include "processor/GesturePayloads.h"
#include "processor/PluginHost.h"
#include "processor/PresetNodes.h"
#include "processor/ProcessorModel.h"

PresetSwitcher::PresetSwitcher (PluginHost& pluginHost, const ProcessorModel& processorModel,
                                const PresetNodes& presetNodes, GesturePayloads& gesturePayloads)
    : plugins (pluginHost)
    , model (processorModel)
    , nodes (presetNodes)
    , gestures (gesturePayloads)
{
}

void PresetSwitcher::requestRepatch()
{
    const auto preset = model.getCurrentPreset();
    const auto node = nodes.getNodeForPreset (preset);
    const auto nodeId = node != nullptr ? node->nodeID : juce::AudioProcessorGraph::NodeID();
    const auto switched = preset != currentPreset || nodeId != currentNode;
    currentPreset = preset;
    currentNode = nodeId;

    // The plug-in a gesture moves follows the node.
    gestures.publishCurrentPreset();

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
    if (playing && !plugins.getSoundingPlugins().hasFadedOut())
        return;

    bypassWaitsForFade = false;
    applyBypass();
}

void PresetSwitcher::publishSoundingNodes()
{
    SoundingPlugins::Nodes current, leaving;
    for (auto* node : plugins.getGraph().getNodes())
        if (nodes.isPluginNode (*node) && !node->userRequestedBypass())
            (node->nodeID == currentNode ? current : leaving).emplace_back (node);
    plugins.getSoundingPlugins().publish (current, leaving, plugins.getGraph().getBlockSize(),
                                          plugins.getGraph().getSampleRate());
}

void PresetSwitcher::applyBypass()
{
    // A node is touched only when its bypass changes: a plug-in's bypass parameter notifies its
    // listeners, and the processor is one of them.
    for (auto* node : plugins.getGraph().getNodes())
    {
        const auto bypass = node->nodeID != currentNode;
        if (nodes.isPluginNode (*node) && node->userRequestedBypass() != bypass)
            node->setBypassed (bypass);
    }
    publishSoundingNodes();

    // Until the device is prepared no plug-in is made, so a missing node is no failure yet; the
    // plug-ins made then patch the preset again.
    if (plugins.getGraph().getNodeForId (currentNode) != nullptr)
        logMessage ("Preset patched successfully: {} ({})", getPresetName (currentPreset),
                    model::Preset (currentPreset).id());
    else if (currentPreset.getChildWithName (IDs::PLUGIN).isValid() && plugins.hasIONodes())
        logMessage ("Error patching node for preset: {} ({})", getPresetName (currentPreset),
                    model::Preset (currentPreset).id());
}
