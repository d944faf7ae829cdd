#pragma once

#include "instruments/plaits/Dsp.h"
#include "instruments/plaits/Engine.h"
#include "instruments/plaits/FormantOscillators.h"

namespace plaits
{
// Two formant grain oscillators (main) and a synced formant oscillator (aux).
class GrainEngine final : public Engine
{
public:
    explicit GrainEngine (const float* voiceSampleRate) noexcept;

    void render (const EngineParameters& parameters, float* out, float* aux, size_t size,
                 bool* enveloped) noexcept override;

private:
    FormantGrainOscillator grainA;
    FormantGrainOscillator grainB;
    FormantSyncOscillator sync;
    OnePole dcBlockerOut;
    OnePole dcBlockerAux;
};
} // namespace plaits
