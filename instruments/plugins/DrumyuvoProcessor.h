#pragma once

#include "instruments/InstrumentEffectChain.h"
#include "instruments/TriggerQueue.h"

#include <array>
#include <optional>
#include "instruments/plugins/DrumSampler.h"
#include "instruments/plugins/InternalPlugin.h"
#include "instruments/plugins/ParametersWithCallback.h"

#include <atomic>

// The built-in drum sampler, struck by its two trigger parameters rather than by MIDI, followed by
// the shared effect chain. Triggers from any thread wait in a lock-free queue for the next block.
class DrumyuvoProcessor : public InternalPlugin, public juce::AudioProcessorValueTreeState::Listener
{
public:
    using AudioParameterFloatWithCallback = FloatParameterWithCallback<DrumyuvoProcessor>;
    using AudioParameterBoolWithCallback = BoolParameterWithCallback<DrumyuvoProcessor>;

    static constexpr size_t triggerCapacity = 256;

    explicit DrumyuvoProcessor (const juce::PluginDescription& description);
    ~DrumyuvoProcessor() override;

    static juce::PluginDescription getPluginDescription();

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using InternalPlugin::processBlock;

    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // Settings that may be delivered more than once for one set; triggers are not among them.
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    // Every set of a parameter, once, from the parameter's own hook: the one place a trigger strikes.
    void handleParameterSet (const juce::String& parameterID, float newValue);

    // Triggers refused because the queue was full.
    std::uint32_t getDroppedTriggerCount() const noexcept { return triggers.getDroppedCount(); }
    const InstrumentEffectChain& getEffectChain() const noexcept { return effects; }
    const DrumSampler& getSampler() const noexcept { return sampler; }

private:
    struct Trigger
    {
        int note = 0;
        std::uint8_t velocity = 0;
        bool on = false;
    };

    void strike (const juce::Identifier& selector, float value);
    bool takeTrigger (const Trigger& trigger, std::array<bool, 128>& struck);

    InstrumentEffectChain effects;
    TriggerQueue<Trigger, triggerCapacity> triggers;
    juce::MidiBuffer blockTriggers;
    // A stop that met its own strike in one block waits for the next, or the strike would never sound.
    std::optional<Trigger> deferredStop;
    DrumSampler sampler;
    // The thread restoring a saved state: its sets are values, not strikes.
    std::atomic<juce::Thread::ThreadID> restoringThread{nullptr};

public:
    juce::AudioProcessorValueTreeState parameters;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DrumyuvoProcessor)
};
