#include "processor/ProcessorModel.h"

#include "core/IdentifiersBluetooth.h"
#include "core/IdentifiersModel.h"
#include "core/TreeHelpers.h"

namespace
{
juce::ValueTree findPresetWithSelectedId (const juce::ValueTree& bank)
{
    return bank.getChildWithProperty (IDs::id, bank[IDs::selected_id]);
}
} // namespace

ProcessorModel::ProcessorModel()
    : state (IDs::KESTROVA)
{
}

juce::ValueTree ProcessorModel::getDevicesTree() const
{
    return state.getChildWithName (IDs::DEVICES);
}

juce::ValueTree ProcessorModel::getCurrentPreset() const
{
    const auto selected = getDevicesTree().getChildWithProperty (IDs::selected, true);
    if (selected.isValid() && selected.hasProperty (IDs::editing))
    {
        if (selected[IDs::editing].toString() == IDs::STANDALONE.toString())
            return findPresetWithSelectedId (selected.getChildWithName (IDs::PRESET_BANK));
        return selected.getChildWithName (IDs::YUVOFRONT);
    }
    return findPresetWithSelectedId (state.getChildWithName (IDs::PRESET_BANK));
}

juce::ValueTree ProcessorModel::getCurrentPresetBank() const
{
    const auto selected = getDevicesTree().getChildWithProperty (IDs::selected, true);
    if (selected.isValid() && selected.hasProperty (IDs::editing))
        return selected.getChildWithName (IDs::PRESET_BANK);
    return state.getChildWithName (IDs::PRESET_BANK);
}

juce::String ProcessorModel::getUserId()
{
    if (!state.hasProperty (IDs::user_id))
        state.setProperty (IDs::user_id, createRandomId(), nullptr);
    return state[IDs::user_id].toString();
}
