#include "processor/PresetSwitcher.h"

#include "core/IdentifiersBluetooth.h"
#include "core/IdentifiersModel.h"
#include "core/Log.h"
#include "processor/KestrovaAudioProcessor.h"

PresetSwitcher::PresetSwitcher (KestrovaAudioProcessor& processor)
    : owner (processor)
{
}

void PresetSwitcher::requestRepatch()
{
    auto snapshot = std::make_unique<PatchSnapshot>();
    for (auto* node : owner.graph.getNodes())
        if (owner.presetGraph.isPluginNode (*node))
            snapshot->pluginNodes.add (node);

    const auto preset = owner.getCurrentPreset();
    snapshot->currentPresetHasPlugin = preset.getChildWithName (IDs::PLUGIN).isValid();
    snapshot->currentNode = owner.getNodeForPreset (preset);

    {
        const juce::SpinLock::ScopedLockType lock (patchSnapshotLock);
        std::swap (patchSnapshot, snapshot);
    }
    owner.repatchPending = true;
}

bool PresetSwitcher::switchIfPending (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept
{
    if (!owner.repatchPending)
        return false;

    midi.clear();
    for (int channel = 1; channel <= 16; ++channel)
        midi.addEvent (juce::MidiMessage::allNotesOff (channel), 0);

    owner.graph.processBlock (buffer, midi);
    patchPreset();
    return true;
}

void PresetSwitcher::patchPreset() noexcept
{
    const juce::SpinLock::ScopedTryLockType lock (patchSnapshotLock);
    if (!lock.isLocked())
        return; // the message thread is swapping the snapshot: patch in the next block

    if (patchSnapshot != nullptr)
    {
        for (auto* node : patchSnapshot->pluginNodes)
        {
            node->getProcessor()->reset();
            node->setBypassed (node != patchSnapshot->currentNode.get());
        }

        if (patchSnapshot->currentNode != nullptr)
            patchOutcome = PatchOutcome::patched;
        else if (patchSnapshot->currentPresetHasPlugin)
            patchOutcome = PatchOutcome::failed;
    }
    owner.repatchPending = false;
}

void PresetSwitcher::logPatchOutcome()
{
    const auto outcome = patchOutcome.exchange (PatchOutcome::none);
    if (outcome == PatchOutcome::none)
        return;

    const auto preset = owner.getCurrentPreset().toXmlString();
    if (outcome == PatchOutcome::patched)
        logMessage ("Preset patched successfully: {}", preset);
    else
        logMessage ("Error patching node for preset: {}", preset);
}
