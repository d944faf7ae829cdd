#pragma once

#include <juce_core/juce_core.h>

#include <gsl/span>

#include <cstdint>

class ModelController;
class PresetGraph;
class ProcessorModel;
class UsageEvents;

// The saved state: writing it, and restoring it with the upgrades of older versions.
class StatePersistence
{
public:
    StatePersistence (ProcessorModel& model, PresetGraph& graph, ModelController& controller,
                      UsageEvents& usage);

    void getStateInformation (juce::MemoryBlock& destData);

    // False when the bytes are not a state this program can read; the model is then left as it was.
    bool restoreState (gsl::span<const std::uint8_t> bytes);

private:
    ProcessorModel& model;
    PresetGraph& graph;
    ModelController& controller;
    UsageEvents& usage;
};
