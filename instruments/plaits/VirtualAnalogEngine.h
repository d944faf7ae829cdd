#pragma once

#include "instruments/plaits/AnalogOscillators.h"
#include "instruments/plaits/Engine.h"

#include <array>

namespace plaits
{
// Two detuned hard-sync oscillators (aux) and a synced square over a notched saw (main).
class VirtualAnalogEngine final : public Engine
{
public:
    explicit VirtualAnalogEngine (const float* voiceSampleRate) noexcept;

    void render (const EngineParameters& parameters, float* out, float* aux, size_t size,
                 bool* enveloped) noexcept override;

private:
    SyncShapeOscillator primary;
    SyncShapeOscillator auxiliary;
    SyncShapeOscillator square;
    NotchSawOscillator saw;
    float sawGain = 0.0f;
    float squareGain = 0.0f;
    std::array<float, maxChunkSize> scratch{};
};
} // namespace plaits
