#include "instruments/plaits/GrainEngine.h"

namespace plaits
{
GrainEngine::GrainEngine (const float* voiceSampleRate) noexcept
    : Engine (voiceSampleRate, false)
{
}

void GrainEngine::render (const EngineParameters& parameters, float* out, float* aux, size_t size,
                          bool*) noexcept
{
    const auto sampleRate = currentSampleRate();
    const auto f0 = noteToFrequency (parameters.note, sampleRate);
    const auto f1 = noteToFrequency (24.0f + 84.0f * parameters.timbre, sampleRate);
    const auto ratio = semitonesToRatio (-24.0f + 48.0f * parameters.harmonics);
    auto bleed = parameters.harmonics < 0.5f ? 1.0f - 2.0f * parameters.harmonics : 0.0f;
    bleed *= 2.0f - bleed;
    const auto shape = 0.33f + (parameters.morph - 0.33f) * std::max (1.0f - 24.0f * f0, 0.0f);

    grainA.render (f0, f1, shape, bleed, out, size);
    grainB.render (f0, f1 * ratio, shape, bleed, aux, size);
    dcBlockerOut.setFrequency (0.3f * f0);
    for (size_t i = 0; i < size; ++i)
        out[i] = dcBlockerOut.highPass (out[i] + aux[i]);

    sync.render (f0, noteToFrequency (parameters.note + 96.0f * parameters.timbre, sampleRate),
                 parameters.morph, parameters.harmonics, aux, size);
    dcBlockerAux.setFrequency (0.3f * f0);
    for (size_t i = 0; i < size; ++i)
        aux[i] = dcBlockerAux.highPass (aux[i]);
}
} // namespace plaits
