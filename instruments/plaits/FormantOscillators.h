#pragma once

#include <cstddef>

namespace plaits
{
// Grains of a formant sine under a carrier-shaped window, restarted every carrier cycle.
class FormantGrainOscillator
{
public:
    void render (float carrierFrequency, float formantFrequency, float shape, float bleed, float* out,
                 size_t size) noexcept;

private:
    float carrierPhase = 0.0f;
    float formantPhase = 0.0f;
    float nextSample = 0.0f;
    float carrierFrequencyState = 0.0f;
    float formantFrequencyState = 0.0f;
    float shapeState = 0.0f;
    float bleedState = 0.0f;
};

// A formant sine hard-synced at twice the carrier, shaped by a carrier-rate contour.
class FormantSyncOscillator
{
public:
    void render (float carrierFrequency, float formantFrequency, float shape, float mode, float* out,
                 size_t size) noexcept;

private:
    float carrierPhase = 0.0f;
    float resetPhase = 0.0f;
    float formantPhase = 0.0f;
    float nextSample = 0.0f;
    float carrierFrequencyState = 0.0f;
    float formantFrequencyState = 0.0f;
    float shapeState = 0.0f;
    float modeState = 0.0f;
};
} // namespace plaits
