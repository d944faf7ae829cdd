#include "instruments/plugins/InstrumentState.h"

#include "core/SavedTreeReader.h"

#include <cmath>
#include <limits>

namespace
{
const juce::Identifier idProperty ("id");
const juce::Identifier valueProperty ("value");

// A value the parameters can hold: finite, and finite again as a float.
bool isUsableValue (const juce::var& value)
{
    const auto number = static_cast<double> (value);
    return std::isfinite (number) && std::abs (number) <= std::numeric_limits<float>::max();
}
} // namespace

namespace instrument_state
{
float rawValue (const juce::AudioProcessorValueTreeState& state, const juce::Identifier& id)
{
    const auto* raw = state.getRawParameterValue (id.toString());
    return raw != nullptr ? raw->load() : 0.0f;
}

void initialiseRawValues (juce::AudioProcessorValueTreeState& state,
                          const std::vector<InstrumentParameterSpec>& specs)
{
    for (const auto& spec : specs)
    {
        auto* raw = state.getRawParameterValue (spec.id.toString());
        auto child = state.state.getChildWithProperty (idProperty, spec.id.toString());
        if (raw == nullptr || !child.isValid())
            continue;
        // Raw value first: the state then finds the tree's new value equal to it and sets nothing.
        raw->store (spec.defaultValue);
        child.setProperty (valueProperty, spec.defaultValue, nullptr);
    }
}

void storeRawValue (juce::AudioProcessorValueTreeState& state, const juce::String& id, float value)
{
    if (auto* raw = state.getRawParameterValue (id))
        raw->store (value);
}

void write (juce::AudioProcessorValueTreeState& state, juce::MemoryBlock& destination)
{
    for (auto child : state.state)
    {
        const auto* raw = state.getRawParameterValue (child[idProperty].toString());
        // The state answers a changed value by setting its parameter to it, which is then the
        // same value and so changes nothing further.
        if (raw != nullptr && static_cast<float> (child[valueProperty]) != raw->load())
            child.setProperty (valueProperty, raw->load(), nullptr);
    }
    juce::MemoryOutputStream stream (destination, true);
    state.copyState().writeToStream (stream);
}

void restore (juce::AudioProcessorValueTreeState& state, gsl::span<const std::uint8_t> bytes)
{
    const auto tree = readSavedTree (bytes);
    if (!tree.isValid())
        return;

    juce::ValueTree accepted (state.state.getType());
    for (const auto& child : tree)
    {
        if (state.getParameter (child[idProperty].toString()) == nullptr)
            continue;
        if (child.hasProperty (valueProperty) && !isUsableValue (child[valueProperty]))
            continue;
        accepted.appendChild (child.createCopy(), nullptr);
    }
    // The state would give a parameter without a child its default, so each gets its current value.
    for (const auto& current : state.state)
        if (!accepted.getChildWithProperty (idProperty, current[idProperty]).isValid())
            accepted.appendChild (
                juce::ValueTree (current.getType(),
                                 {{idProperty, current[idProperty]},
                                  {valueProperty, rawValue (state, current[idProperty].toString())}}),
                nullptr);
    state.replaceState (accepted);
}
} // namespace instrument_state
