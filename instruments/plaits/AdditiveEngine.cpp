#include "instruments/plaits/AdditiveEngine.h"

#include "instruments/plaits/Dsp.h"

namespace plaits
{
void HarmonicBank::render (float frequency, const float* amplitudes, int firstHarmonic, bool add, float* out,
                           size_t size) noexcept
{
    frequency = std::min (frequency, 0.5f);
    std::array<float, 12> targets;
    for (size_t i = 0; i < targets.size(); ++i)
    {
        // Harmonics near or above Nyquist fade out rather than fold back.
        const auto harmonic = static_cast<float> (firstHarmonic) + static_cast<float> (i);
        targets[i] = amplitudes[i] * (1.0f - 2.0f * std::min (frequency * harmonic, 0.5f));
    }

    std::array<float, 12> values = amplitudeStates;
    std::array<float, 12> increments;
    for (size_t i = 0; i < targets.size(); ++i)
        increments[i] = (targets[i] - values[i]) / static_cast<float> (size);
    Ramp frequencyRamp (frequencyState, frequency, size);

    for (size_t n = 0; n < size; ++n)
    {
        phase += frequencyRamp.next();
        if (phase >= 1.0f)
            phase -= 1.0f;
        const auto two = 2.0f * interpolate (sineTable, phase, 1024.0f);
        float previous, current;
        if (firstHarmonic == 1)
        {
            previous = 1.0f;
            current = 0.5f * two;
        }
        else
        {
            previous = sine (12.0f * phase + 0.25f);
            current = sine (13.0f * phase);
        }

        auto sum = 0.0f;
        for (size_t i = 0; i < values.size(); ++i)
        {
            values[i] += increments[i];
            sum += values[i] * current;
            const auto following = two * current - previous;
            previous = current;
            current = following;
        }
        out[n] = add ? out[n] + sum : sum;
    }
    amplitudeStates = targets;
}

AdditiveEngine::AdditiveEngine (const float* voiceSampleRate) noexcept
    : Engine (voiceSampleRate, false)
{
}

template <size_t N>
void AdditiveEngine::updateAmplitudes (float centroid, float slope, float bumps,
                                       const std::array<size_t, N>& slots) noexcept
{
    const auto n = static_cast<float> (N);
    const auto margin = (1.0f / slope - 1.0f) / (1.0f + bumps);
    const auto center = centroid * (n - 1.0f + margin) - 0.5f * margin;
    auto sum = 0.001f;
    for (size_t i = 0; i < N; ++i)
    {
        const auto o = std::abs (static_cast<float> (i) - center) * slope;
        const auto g = (1.0f - o) + std::abs (1.0f - o);
        const auto b = sine (o * bumps + 0.25f);
        auto gain = (1.0f + b) * g * g;
        gain *= gain;
        gain *= gain;
        auto& slot = amplitudes[slots[i]];
        slot += (gain - slot) * 0.001f;
        sum += slot;
    }
    const auto normalisation = 1.0f / sum;
    for (const auto slot : slots)
        amplitudes[slot] *= normalisation;
}

void AdditiveEngine::render (const EngineParameters& parameters, float* out, float* aux, size_t size,
                             bool*) noexcept
{
    const auto f0 = noteToFrequency (parameters.note, currentSampleRate());
    const auto centroid = parameters.timbre;
    const auto rawSlope = (1.0f - 0.6f * parameters.harmonics) * parameters.morph;
    const auto slope = 0.01f + 1.99f * rawSlope * rawSlope * rawSlope;
    const auto bumps = 16.0f * parameters.harmonics * parameters.harmonics;

    static constexpr std::array<size_t, 24> mainSlots{0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                                      12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23};
    static constexpr std::array<size_t, 8> auxSlots{24, 25, 26, 27, 29, 31, 33, 35};

    updateAmplitudes (centroid, slope, bumps, mainSlots);
    banks[0].render (f0, &amplitudes[0], 1, false, out, size);
    banks[1].render (f0, &amplitudes[12], 13, true, out, size);

    updateAmplitudes (centroid, slope, bumps, auxSlots);
    banks[2].render (f0, &amplitudes[24], 1, false, aux, size);
}
} // namespace plaits
