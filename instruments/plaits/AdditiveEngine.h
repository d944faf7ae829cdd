#pragma once

#include "instruments/plaits/Engine.h"

#include <array>

namespace plaits
{
// Twelve consecutive harmonics summed by the Chebyshev recurrence.
class HarmonicBank
{
public:
    void render (float frequency, const float* amplitudes, int firstHarmonic, bool add, float* out,
                 size_t size) noexcept;

private:
    float phase = 0.0f;
    float frequencyState = 0.0f;
    std::array<float, 12> amplitudeStates{};
};

// Twenty-four harmonics around a movable centroid (main); the odd harmonics 5 to 11 left out (aux).
class AdditiveEngine final : public Engine
{
public:
    explicit AdditiveEngine (const float* voiceSampleRate) noexcept;

    void render (const EngineParameters& parameters, float* out, float* aux, size_t size,
                 bool* enveloped) noexcept override;

private:
    template <size_t N>
    void updateAmplitudes (float centroid, float slope, float bumps,
                           const std::array<size_t, N>& slots) noexcept;

    std::array<HarmonicBank, 3> banks;
    std::array<float, 36> amplitudes{};
};
} // namespace plaits
