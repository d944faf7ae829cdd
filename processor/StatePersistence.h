#pragma once

#include "processor/SetAsideReport.h"

#include <juce_core/juce_core.h>

#include <gsl/span>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class ModelController;
class PresetGraph;
class ProcessorModel;
class UsageEvents;

// The saved state: writing it, and restoring it with the upgrades of older versions. Message thread.
class StatePersistence
{
public:
    StatePersistence (ProcessorModel& model, PresetGraph& graph, ModelController& controller,
                      UsageEvents& usage);
    ~StatePersistence();

    // Asks every plug-in for its state and writes the whole state, in one turn.
    void getStateInformation (juce::MemoryBlock& destData);

    // The same, spread over turns of the message loop of their own: the bank's plug-ins are asked a few
    // at a time, so that a large bank is saved while the window answers. The turn that asks the last
    // writes the state and hands it to `done`; a bank replaced meanwhile ends it with nothing, as the
    // plug-ins asked were the old bank's. A gathering under way gives way to the new one, without `done`.
    using Gathered = std::function<void (std::optional<juce::MemoryBlock>)>;
    void gatherStateInTurns (Gathered done);
    void cancelGathering();
    bool isGathering() const noexcept { return gathering != nullptr; }

    // The names it read with bytes that are not text replaced (none, mostly); nothing when the bytes are
    // not a state this program can read, and the model is then left as it was.
    std::optional<RepairedNames> restoreState (gsl::span<const std::uint8_t> bytes);

    // At most this many plug-ins are asked in one turn of a gathering, and no more once the turn has
    // taken gatherMs.
    static constexpr int pluginsPerTurn = 4;
    static constexpr double gatherMs = 4.0;

private:
    class Gathering;

    void gatherSome();
    // The preset in its saved form, with its plug-in's state stored in it first.
    juce::MemoryBlock writtenPreset (const juce::ValueTree& preset);
    // The saved state of the model as it is now, with the bank's presets the gathering wrote.
    void writeGatheredState (juce::MemoryBlock& destData);

    ProcessorModel& model;
    PresetGraph& graph;
    ModelController& controller;
    UsageEvents& usage;
    std::unique_ptr<Gathering> gathering;
};
