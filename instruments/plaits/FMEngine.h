#pragma once

#include "instruments/plaits/Engine.h"

#include <cstdint>

namespace plaits
{
// Two-operator FM with feedback and a sub-octave operator, run at four times the sample rate.
class FMEngine final : public Engine
{
public:
    explicit FMEngine (const float* voiceSampleRate) noexcept;

    void render (const EngineParameters& parameters, float* out, float* aux, size_t size,
                 bool* enveloped) noexcept override;

private:
    std::uint32_t carrierPhase = 0;
    std::uint32_t modulatorPhase = 0;
    std::uint32_t subPhase = 0;
    float previous = 0.0f;
    float carrierFrequency;
    float modulatorFrequency;
    float amount = 0.0f;
    float feedback = 0.0f;
    float carrierHead = 0.0f;
    float carrierTail = 0.0f;
    float subHead = 0.0f;
    float subTail = 0.0f;
};
} // namespace plaits
