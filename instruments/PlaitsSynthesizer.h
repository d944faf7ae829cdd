#pragma once

#include "instruments/PlaitsVoice.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

// Eight macro-oscillator voices in legacy (non-MPE) mode with voice stealing. The keys held are kept
// in a table of fixed size and voices are chosen in place, so that playing allocates nothing and
// takes no lock: only the audio thread plays the synthesiser. The voices ignore pitch wheel, pressure
// and timbre, so only keys and the sustain and sostenuto pedals are followed.
class PlaitsSynthesizer : public juce::MPESynthesiser
{
public:
    static constexpr int numVoicesToCreate = 8;

    PlaitsSynthesizer();

    // Sets a control on every voice; safe from any thread.
    void setVoiceControl (PlaitsVoice::Control control, float value) noexcept;

    // Audio thread: renderNextBlock without the framework's locks.
    void render (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, int startSample,
                 int numSamples) noexcept;

    void handleMidiEvent (const juce::MidiMessage& message) override;
    void turnOffAllVoices (bool allowTailOff) override;

protected:
    void renderNextSubBlock (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override;
    using juce::MPESynthesiser::renderNextSubBlock;
    juce::MPESynthesiserVoice* findFreeVoice (juce::MPENote note, bool stealIfNoneAvailable) const override;
    // Oldest voice first, sparing the lowest and highest keys held: a voice on the same key, then a
    // released one, then one whose key is up, then any other, and the highest, then the lowest last.
    juce::MPESynthesiserVoice* findVoiceToSteal (juce::MPENote note) const override;

private:
    using KeyState = juce::MPENote::KeyState;

    void handleEvent (const juce::MidiMessageMetadata& metadata) noexcept;
    bool isUsingChannel (int channel) const noexcept;
    void noteOn (int channel, int note, int velocity) noexcept;
    void noteOff (int channel, int note, int velocity) noexcept;
    void pedal (int channel, bool isDown, bool isSostenuto) noexcept;
    // All notes off or all controllers reset: every key and the sustain pedal let go.
    void releaseChannel (int channel) noexcept;
    void releaseKeys (int channel) noexcept;
    // The key's new state reaches the voices that play it; a key off stops them with their tail.
    void keyChanged (int channel, int note, KeyState state, int velocity) noexcept;

    std::array<PlaitsVoice*, numVoicesToCreate> plaitsVoices{};
    std::array<std::array<KeyState, 128>, 16> keys{};
    std::array<bool, 16> sustainPedalDown{};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlaitsSynthesizer)
};
