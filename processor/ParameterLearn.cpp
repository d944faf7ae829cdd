#include "processor/ParameterLearn.h"

#include "core/IdentifiersBluetooth.h"
#include "core/IdentifiersModel.h"
#include "core/ModelViews.h"
#include "core/Utf8Check.h"
#include "processor/PresetNodes.h"
#include "processor/ProcessorModel.h"

ParameterLearn::ParameterLearn (ProcessorModel& processorModel, const PresetNodes& presetNodes,
                                juce::ChangeBroadcaster& bindingChanges)
    : model (processorModel)
    , nodes (presetNodes)
    , changes (bindingChanges)
{
}

ParameterLearn::ScopedRestore::ScopedRestore (ParameterLearn& learnToPause,
                                              const juce::AudioProcessor& plugin)
    : learn (learnToPause)
    , previous (learn.restoringPlugin.exchange (&plugin))
{
}

ParameterLearn::ScopedRestore::~ScopedRestore()
{
    learn.restoringPlugin.store (previous);
}

void ParameterLearn::parameterChanged (const juce::AudioProcessor* plugin, int parameterIndex) noexcept
{
    if (plugin == restoringPlugin.load())
        return;

    // May run on the audio thread: hand the change over without waiting; a change dropped under
    // contention is followed by the next one as the user keeps moving the control.
    const juce::SpinLock::ScopedTryLockType lock (parameterChangesLock);
    if (!lock.isLocked())
        return;

    const auto scope = parameterChanges.write (1);
    if (scope.blockSize1 > 0)
        parameterChangeSlots[(std::size_t) scope.startIndex1] = {plugin, parameterIndex};
}

void ParameterLearn::learnChangedParameters()
{
    const auto scope = parameterChanges.read (parameterChanges.getNumReady());
    scope.forEach (
        [this] (int index)
        {
            const auto change = parameterChangeSlots[(std::size_t) index];
            // Only the plug-in the user plays and sees: a hidden preset's plug-in moving on its own
            // must not bind the armed mapping.
            const auto preset = model.getCurrentPreset();
            const auto node = nodes.getNodeForPreset (preset);
            if (node == nullptr || node->getProcessor() != change.plugin)
                return;

            // Bypassing on a preset switch moves a plug-in's bypass parameter; that is not the user.
            auto* parameter = node->getProcessor()->getParameters()[change.parameterIndex];
            if (parameter == nullptr || parameter == node->getProcessor()->getBypassParameter())
                return;

            const auto name = withWellFormedCharacters (parameter->getName (maximumNameLength));
            for (auto mapping : preset)
            {
                if (!mapping.hasType (IDs::MAPPING) || !model::Mapping (mapping).isParameterLearning())
                    continue;
                mapping.setProperty (IDs::parameter_id, change.parameterIndex, nullptr);
                mapping.setProperty (IDs::parameter_name, name, nullptr);
                mapping.setProperty (IDs::speed_mapping, false, nullptr);
            }
        });
}

void ParameterLearn::rebindMappingsByName()
{
    if (!pluginsChanged.exchange (false))
        return;

    for (auto preset : model.getState().getChildWithName (IDs::PRESET_BANK))
    {
        const auto node = nodes.getNodeForPreset (preset);
        if (node == nullptr)
            continue;

        const auto& parameters = node->getProcessor()->getParameters();
        for (auto mapping : preset)
        {
            if (!mapping.hasType (IDs::MAPPING) || !mapping.hasProperty (IDs::parameter_id))
                continue;

            const auto name = model::Mapping (mapping).parameterName();
            const auto found = std::find_if (
                parameters.begin(), parameters.end(),
                [&] (auto* parameter)
                { return withWellFormedCharacters (parameter->getName (maximumNameLength)) == name; });
            if (found == parameters.end())
            {
                mapping.removeProperty (IDs::parameter_id, nullptr);
                mapping.removeProperty (IDs::parameter_name, nullptr);
                continue;
            }

            const auto position = (int) std::distance (parameters.begin(), found);
            if (position != model::Mapping (mapping).parameterIndex().value_or (-1))
            {
                mapping.setProperty (IDs::parameter_id, position, nullptr);
                mapping.setProperty (IDs::parameter_name, name, nullptr);
            }
        }
    }
    changes.sendChangeMessage();
}
