#pragma once

#include "instruments/plaits/Dsp.h"
#include "instruments/plaits/Engine.h"

#include <array>

namespace plaits
{
// Four band-pass filters run side by side.
class BandpassBank
{
public:
    void set (size_t index, float frequency, float quality, float gain) noexcept;
    void addTo (const float* in, float* out, size_t size) noexcept;
    void reset() noexcept;

private:
    std::array<float, 4> g{}, r{}, h{}, gains{};
    std::array<float, 4> s1{}, s2{};
};

// Twenty-four modes on a stretched harmonic series.
class ModalResonator
{
public:
    ModalResonator() noexcept;

    void process (float f0, float structure, float brightness, float damping, const float* in, float* out,
                  size_t size) noexcept;
    // Silences every mode.
    void reset() noexcept;

private:
    static constexpr size_t numModes = 24;
    std::array<float, numModes> modeAmplitudes{};
    std::array<BandpassBank, numModes / 4> banks;
};

class ModalVoice
{
public:
    void render (bool sustain, bool strike, float accent, float f0, float structure, float brightness,
                 float damping, float* scratch, float* out, float* aux, size_t size) noexcept;
    void reset() noexcept;

private:
    StateVariableFilter excitationFilter;
    ModalResonator resonator;
};

// A struck or continuously excited modal resonator.
class ModalEngine final : public Engine
{
public:
    explicit ModalEngine (const float* voiceSampleRate) noexcept;

    void render (const EngineParameters& parameters, float* out, float* aux, size_t size,
                 bool* enveloped) noexcept override;
    // A voice stops rendering when its envelope ends, with the modes still ringing: each note starts
    // as the first did, from silent modes and the structure's glide, not on top of the last ring.
    void reset() noexcept override
    {
        voice.reset();
        structure = 0.0f;
    }

private:
    ModalVoice voice;
    std::array<float, maxChunkSize> scratch{};
    float structure = 0.0f;
};
} // namespace plaits
