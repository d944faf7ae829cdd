#pragma once

#include <cstddef>

namespace plaits
{
// Hard-synced slave oscillator morphing from triangle through saw to square.
class SyncShapeOscillator
{
public:
    void render (float masterFrequency, float slaveFrequency, float pulseWidth, float waveshape, float* out,
                 size_t size) noexcept;

private:
    float masterPhase = 0.0f;
    float slavePhase = 0.0f;
    float nextSample = 0.0f;
    float previousPulseWidth = 0.5f;
    bool high = false;
    float masterFrequencyState = 0.0f;
    float slaveFrequencyState = 0.01f;
    float pulseWidthState = 0.5f;
    float waveshapeState = 0.0f;
};

// Saw with a notch at the pulse width, blending into a triangle.
class NotchSawOscillator
{
public:
    void render (float frequency, float pulseWidth, float waveshape, float* out, size_t size) noexcept;

private:
    float phase = 0.0f;
    float nextSample = 0.0f;
    float previousPulseWidth = 0.5f;
    bool high = false;
    float frequencyState = 0.01f;
    float pulseWidthState = 0.5f;
    float waveshapeState = 0.0f;
};

// Triangle with a movable peak, corrected for its two slope changes.
class SlopeOscillator
{
public:
    void render (float frequency, float pulseWidth, float* out, size_t size) noexcept;

private:
    float phase = 0.5f;
    float nextSample = 0.0f;
    bool belowWidth = true;
    float frequencyState = 0.001f;
    float pulseWidthState = 0.5f;
};
} // namespace plaits
