#pragma once

#include "instruments/plaits/AnalogOscillators.h"
#include "instruments/plaits/Engine.h"

namespace plaits
{
// A slope wave through a morphing waveshaper and two wavefolders.
class WaveshapingEngine final : public Engine
{
public:
    explicit WaveshapingEngine (const float* voiceSampleRate) noexcept;

    void render (const EngineParameters& parameters, float* out, float* aux, size_t size,
                 bool* enveloped) noexcept override;

private:
    SlopeOscillator slope;
    SlopeOscillator triangle;
    float shape = 0.0f;
    float foldGain = 0.0f;
    float overtoneGain = 0.0f;
};
} // namespace plaits
