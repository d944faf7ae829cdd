#pragma once

#include "instruments/PlaitsVoice.h"

#include <juce_audio_basics/juce_audio_basics.h>

// Eight macro-oscillator voices in legacy (non-MPE) mode with voice stealing.
class PlaitsSynthesizer : public juce::MPESynthesiser
{
public:
    static constexpr int numVoicesToCreate = 8;

    PlaitsSynthesizer();

    // Sets a control on every voice; safe from any thread.
    void setVoiceControl (PlaitsVoice::Control control, float value) noexcept;

private:
    std::array<PlaitsVoice*, numVoicesToCreate> plaitsVoices{};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlaitsSynthesizer)
};
