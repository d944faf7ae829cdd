#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

class PresetNodes;
class ProcessorModel;

// Binds mappings to plug-in parameters: a parameter the user moves goes to the mapping that is
// learning, and after a plug-in reorganises its parameters each mapping follows its parameter's name.
// Reports arrive on any thread and are picked up on the message thread.
class ParameterLearn
{
public:
    // The nodes are made after the learner (the graph restores plug-ins through it): they are not
    // asked while it is built. The views hear of every rebinding through changes.
    ParameterLearn (ProcessorModel& model, const PresetNodes& nodes, juce::ChangeBroadcaster& changes);

    // While it lives, what the plug-in reports is its own state being restored and binds nothing.
    class ScopedRestore
    {
    public:
        ScopedRestore (ParameterLearn& learnToPause, const juce::AudioProcessor& plugin);
        ~ScopedRestore();

    private:
        ParameterLearn& learn;
        const juce::AudioProcessor* const previous;
    };

    // Any thread, the audio thread included: never waits.
    void parameterChanged (const juce::AudioProcessor* plugin, int parameterIndex) noexcept;
    void pluginChanged() noexcept { pluginsChanged = true; }

    // Message thread.
    void learnChangedParameters();
    void rebindMappingsByName();

private:
    // Names are stored and compared at one length, or a long name would never find itself again.
    static constexpr int maximumNameLength = 256;

    struct ParameterChange
    {
        const juce::AudioProcessor* plugin = nullptr;
        int parameterIndex = -1;
    };

    ProcessorModel& model;
    const PresetNodes& nodes;
    juce::ChangeBroadcaster& changes;
    juce::SpinLock parameterChangesLock;
    juce::AbstractFifo parameterChanges{256};
    std::array<ParameterChange, 256> parameterChangeSlots;
    std::atomic<bool> pluginsChanged{false};
    std::atomic<const juce::AudioProcessor*> restoringPlugin{nullptr};
};
