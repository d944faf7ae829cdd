#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <iterator>

// The test instrument: a sine at the pitch of the last note held, at the "Level" parameter's gain,
// silent when no note is held. The other parameters do nothing; they give tests something to bind.
// The last one's name is "Mix" and a keyboard emoji cut inside its UTF-16 surrogate pair, as a
// plug-in that cuts its names to a length leaves it. Its editor is 300 by 200 and may grow to 300 by
// 250; its three programs only have names.
class ProbeToneProcessor : public juce::AudioProcessor
{
public:
    static constexpr const char* parameterNames[] = {"Level",  "Pitch",     "Attack", "Release",
                                                     "Cutoff", "Resonance", "Drive",  "Pan"};

    // The high surrogate of U+1F3B9 with nothing after it.
    static constexpr juce::juce_wchar cutSurrogate = 0xD83C;
    static juce::String cutParameterName() { return "Mix " + juce::String::charToString (cutSurrogate); }

    ProbeToneProcessor();

    const juce::String getName() const override { return "ProbeTone"; }
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    // The second name is blank, as some plug-ins leave a slot.
    static constexpr const char* programNames[] = {"Init", " ", "Lead"};
    int getNumPrograms() override { return (int) std::size (programNames); }
    int getCurrentProgram() override { return currentProgram; }
    void setCurrentProgram (int index) override { currentProgram = index; }
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

private:
    void handle (const juce::MidiMessage& message);

    juce::AudioParameterFloat* level = nullptr;
    double sampleRate = 44100.0;
    double phase = 0.0;
    std::array<bool, 128> held{};
    int sounding = -1;
    int currentProgram = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProbeToneProcessor)
};
