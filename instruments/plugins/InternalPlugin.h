#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The common base of the built-in instruments: the identity taken from the description they were
// made from, one channel set on every bus, and the host's small questions answered once.
class InternalPlugin : public juce::AudioPluginInstance
{
public:
    InternalPlugin (const juce::PluginDescription& description, const juce::AudioChannelSet& channelSet);

    static BusesProperties getBusProperties (bool isGenerator, const juce::AudioChannelSet& channelSet);

    // The description of an instrument named by the identifier text "<name>:<state text>".
    static juce::PluginDescription getPluginDescription (const juce::String& identifier,
                                                         bool registerAsGenerator, bool acceptsMidi,
                                                         const juce::AudioChannelSet& channelSet);

    const juce::String getName() const override { return name; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return isMidiInstrument; }
    bool producesMidi() const override { return isMidiInstrument; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 0; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
    bool isBusesLayoutSupported (const BusesLayout& layout) const override;
    void fillInPluginDescription (juce::PluginDescription& description) const override;

    const juce::String& getStateText() const noexcept { return stateText; }

private:
    juce::String name;
    juce::String stateText;
    bool isGenerator;
    bool isMidiInstrument;
    juce::AudioChannelSet channelSet;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InternalPlugin)
};
