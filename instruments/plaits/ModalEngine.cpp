#include "instruments/plaits/ModalEngine.h"

namespace plaits
{
void BandpassBank::set (size_t index, float frequency, float quality, float gain) noexcept
{
    g[index] =
        frequency * (3.14159265f + frequency * frequency * (10.108047f + 55.787388f * frequency * frequency));
    r[index] = 1.0f / quality;
    h[index] = 1.0f / (1.0f + r[index] * g[index] + g[index] * g[index]);
    gains[index] = gain;
}

void BandpassBank::addTo (const float* in, float* out, size_t size) noexcept
{
    for (size_t n = 0; n < size; ++n)
    {
        auto sum = 0.0f;
        for (size_t k = 0; k < 4; ++k)
        {
            const auto hp = (in[n] - (r[k] + g[k]) * s1[k] - s2[k]) * h[k];
            const auto bp = g[k] * hp + s1[k];
            s1[k] = g[k] * hp + bp;
            const auto lp = g[k] * bp + s2[k];
            s2[k] = g[k] * bp + lp;
            sum += gains[k] * bp;
        }
        out[n] += sum;
    }
}

void BandpassBank::reset() noexcept
{
    s1.fill (0.0f);
    s2.fill (0.0f);
}

ModalResonator::ModalResonator() noexcept
{
    // Mode levels follow a slow cosine so that neighbouring modes do not all ring alike.
    auto y0 = 0.5f;
    auto y1 = 0.49819997f;
    constexpr auto c = 1.9927999f;
    for (auto& amplitude : modeAmplitudes)
    {
        amplitude = (y0 + 0.5f) * 0.25f;
        const auto following = c * y0 - y1;
        y1 = y0;
        y0 = following;
    }
}

void ModalResonator::process (float f0, float structure, float brightness, float damping, const float* in,
                              float* out, size_t size) noexcept
{
    auto stiffness = interpolate (stiffnessTable, structure, 64.0f);
    f0 /= 1.0f + stiffness + (stiffness < 0.0f ? 0.93f : 0.98f) * stiffness;

    const auto qRoot = semitonesToRatio (79.7f * damping);
    auto q = 500.0f * qRoot * qRoot;
    auto b = brightness * (1.0f - 0.3f * structure) * (1.0f - 0.3f * damping);
    const auto qLoss = b * (2.0f - b) * 0.85f + 0.15f;
    auto harmonic = f0;
    auto stretch = 1.0f;

    for (size_t i = 0; i < numModes; ++i)
    {
        const auto frequency = std::clamp (harmonic * stretch, 0.000001f, 0.499f);
        banks[i / 4].set (i % 4, frequency, 1.0f + frequency * q,
                          modeAmplitudes[i] * (1.0f - 2.0f * frequency));
        stretch += stiffness;
        stiffness *= stiffness < 0.0f ? 0.93f : 0.98f;
        harmonic += f0;
        q *= qLoss;
    }

    for (auto& bank : banks)
        bank.addTo (in, out, size);
}

void ModalResonator::reset() noexcept
{
    for (auto& bank : banks)
        bank.reset();
}

void ModalVoice::reset() noexcept
{
    excitationFilter.reset();
    resonator.reset();
}

void ModalVoice::render (bool sustain, bool strike, float accent, float f0, float structure, float brightness,
                         float damping, float* scratch, float* out, float* aux, size_t size) noexcept
{
    const auto density = brightness * brightness;
    brightness += 0.25f * accent * (1.0f - brightness);
    damping += 0.25f * accent * (1.0f - damping);

    const auto range = sustain ? 36.0f : 60.0f;
    const auto fx = sustain ? 4.0f * f0 : 2.0f * f0;
    const auto cutoff =
        std::min (fx * semitonesToRatio ((brightness * (2.0f - brightness) - 0.5f) * range), 0.499f);
    const auto q = sustain ? 0.7f : 1.5f;

    if (sustain)
    {
        const auto rate = 0.00005f + 0.99995f * density * density;
        for (size_t i = 0; i < size; ++i)
            scratch[i] = (4.0f - 3.0f * rate) * dustNoise (rate) * accent;
    }
    else
    {
        std::fill (scratch, scratch + size, 0.0f);
        if (strike)
            scratch[0] = (0.12f + 0.08f * accent) * (1.0f - 0.5f * damping) *
                         semitonesToRatio (24.0f * cutoff * cutoff) / cutoff;
    }

    excitationFilter.setFrequencyAndQ (cutoff, q);
    for (size_t i = 0; i < size; ++i)
    {
        scratch[i] = excitationFilter.lowPass (scratch[i]);
        aux[i] += scratch[i];
    }

    resonator.process (f0, structure, brightness, damping, scratch, out, size);
}

ModalEngine::ModalEngine (const float* voiceSampleRate) noexcept
    : Engine (voiceSampleRate, true)
{
}

void ModalEngine::render (const EngineParameters& parameters, float* out, float* aux, size_t size,
                          bool*) noexcept
{
    std::fill (out, out + size, 0.0f);
    std::fill (aux, aux + size, 0.0f);
    structure += (parameters.harmonics - structure) * 0.01f;

    voice.render (parameters.trigger == TriggerState::unpatched,
                  parameters.trigger == TriggerState::risingEdge, parameters.accent,
                  noteToFrequency (parameters.note, currentSampleRate()), structure, parameters.timbre,
                  parameters.morph, scratch.data(), out, aux, size);
}
} // namespace plaits
