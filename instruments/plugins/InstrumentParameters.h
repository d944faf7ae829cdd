#pragma once

#include "instruments/plugins/ParametersWithCallback.h"

#include <vector>

// One row of an instrument's parameter list. The position in the list is the index that presets'
// mappings store, so the lists are append-only.
struct InstrumentParameterSpec
{
    juce::Identifier id;
    juce::String name;
    bool isBoolean;
    float minimum;
    float maximum;
    float defaultValue;
};

const std::vector<InstrumentParameterSpec>& getSynthyuvoParameterSpecs();
const std::vector<InstrumentParameterSpec>& getDrumyuvoParameterSpecs();

class InstrumentEffectChain;

// A change of one of the filter and reverb parameters both instruments share, handed to their effect
// chain; false for any other parameter.
bool applyEffectParameter (InstrumentEffectChain& effects, const juce::Identifier& id, float value);

template <typename Owner>
juce::AudioProcessorValueTreeState::ParameterLayout
createInstrumentParameterLayout (const std::vector<InstrumentParameterSpec>& specs, Owner& owner)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto& spec : specs)
    {
        const auto id = spec.id.toString();
        if (spec.isBoolean)
            layout.add (std::make_unique<BoolParameterWithCallback<Owner>> (id, spec.name,
                                                                            spec.defaultValue > 0.5f, owner));
        else
            layout.add (std::make_unique<FloatParameterWithCallback<Owner>> (
                id, spec.name, spec.minimum, spec.maximum, spec.defaultValue, owner));
    }
    return layout;
}
