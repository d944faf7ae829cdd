#pragma once

#include "instruments/plugins/InstrumentParameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gsl/span>

#include <cstdint>

// Saving and restoring an instrument's parameter state as a binary value tree.
namespace instrument_state
{
// The raw value of a parameter, 0 for an id the state does not know.
float rawValue (const juce::AudioProcessorValueTreeState& state, const juce::Identifier& id);
// The framework snaps a default that lies off the 0.01 grid (Size's 2 becomes 2.0025) as the state
// is built. An untouched parameter keeps its exact default in the raw values and in saved states.
void initialiseRawValues (juce::AudioProcessorValueTreeState& state,
                          const std::vector<InstrumentParameterSpec>& specs);
void storeRawValue (juce::AudioProcessorValueTreeState& state, const juce::String& id, float value);

// Writes every parameter's current raw value. A set through the parameter's plain setValue (gesture
// mappings) never reaches the state's tree, so the tree is brought in step here, on the message thread.
void write (juce::AudioProcessorValueTreeState& state, juce::MemoryBlock& destination);

// Reads untrusted bytes: anything but a complete tree changes nothing. A child whose value is not a
// finite number, or that names no parameter of ours, is skipped; a parameter without a child keeps
// its value, one whose child has no value goes back to its default.
void restore (juce::AudioProcessorValueTreeState& state, gsl::span<const std::uint8_t> bytes);
} // namespace instrument_state
