#pragma once

#include "instruments/Arpeggiator.h"
#include "instruments/InstrumentEffectChain.h"
#include "instruments/PlaitsSynthesizer.h"
#include "instruments/plugins/InternalPlugin.h"
#include "instruments/plugins/ParametersWithCallback.h"

#include <atomic>

// The built-in synthesizer: arpeggiator, eight macro-oscillator voices and the shared effect chain.
// Parameter changes arrive on whatever thread sets them and only store atomics; the audio thread
// takes them at the start of its next block.
class SynthyuvoProcessor : public InternalPlugin,
                           public juce::AudioProcessorValueTreeState::Listener,
                           private juce::AsyncUpdater
{
public:
    using AudioParameterFloatWithCallback = FloatParameterWithCallback<SynthyuvoProcessor>;
    using AudioParameterBoolWithCallback = BoolParameterWithCallback<SynthyuvoProcessor>;

    explicit SynthyuvoProcessor (const juce::PluginDescription& description);
    ~SynthyuvoProcessor() override;

    static juce::PluginDescription getPluginDescription();

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using InternalPlugin::processBlock;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // Settings that may be delivered more than once for one set.
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    // Every set of a parameter, once, from the parameter's own hook.
    void handleParameterSet (const juce::String& parameterID, float newValue);

    const InstrumentEffectChain& getEffectChain() const noexcept { return effects; }

private:
    void handleAsyncUpdate() override;

    InstrumentEffectChain effects;
    PlaitsSynthesizer synthesizer;
    Arpeggiator arpeggiator;
    // Switching the arpeggiator stops the voices; the audio thread does it before its next block.
    std::atomic<bool> voicesOffRequest{false};

public:
    juce::AudioProcessorValueTreeState parameters;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SynthyuvoProcessor)
};
