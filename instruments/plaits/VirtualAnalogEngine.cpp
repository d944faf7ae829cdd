#include "instruments/plaits/VirtualAnalogEngine.h"

#include "instruments/plaits/Dsp.h"

namespace plaits
{
namespace
{
    float smooth (float x) noexcept
    {
        return x * x * (3.0f - 2.0f * x);
    }

    // Detune in semitones: a dead zone in the middle, then fifths and octaves towards the ends.
    float detuneFromHarmonics (float harmonics) noexcept
    {
        const auto d = std::clamp (2.05f * harmonics - 1.025f, -1.0f, 1.0f);
        const auto sign = d < 0.0f ? -1.0f : 1.0f;
        const auto x = std::abs (d) * 3.9999f;
        const auto integral = static_cast<size_t> (x);
        const auto fraction = smooth (smooth (x - static_cast<float> (integral)));
        const auto a = detuneIntervals[integral];
        const auto b = detuneIntervals[integral + 1];
        return sign * (a + (b - a) * fraction);
    }
} // namespace

VirtualAnalogEngine::VirtualAnalogEngine (const float* voiceSampleRate) noexcept
    : Engine (voiceSampleRate, false)
{
}

void VirtualAnalogEngine::render (const EngineParameters& parameters, float* out, float* aux, size_t size,
                                  bool*) noexcept
{
    const auto sampleRate = currentSampleRate();
    const auto note = parameters.note;
    const auto timbre = parameters.timbre;
    const auto morph = parameters.morph;
    const auto detune = detuneFromHarmonics (parameters.harmonics);

    const auto f0 = noteToFrequency (note, sampleRate);
    const auto fA = noteToFrequency (note + detune, sampleRate);
    const auto sync = timbre * timbre;
    const auto fSync = noteToFrequency (note + 48.0f * sync, sampleRate);
    const auto fASync = noteToFrequency (note + detune + 48.0f * sync, sampleRate);
    const auto shape = std::clamp (1.5f * morph, 0.0f, 1.0f);
    const auto pw = std::clamp (0.5f + (morph - 0.66f) * 1.46f, 0.5f, 0.995f);

    primary.render (f0, fSync, pw, shape, out, size);
    auxiliary.render (fA, fASync, pw, shape, aux, size);
    for (size_t i = 0; i < size; ++i)
        aux[i] = 0.5f * (aux[i] - out[i]);

    const auto squarePw = std::clamp (1.3f * timbre - 0.15f, 0.005f, 0.5f);
    const auto squareSync = timbre < 0.5f ? 0.0f : (timbre - 0.5f) * (timbre - 0.5f) * 4.0f * 48.0f;
    const auto squareLevel = std::min (8.0f * timbre, 1.0f);
    const auto sawPw =
        std::clamp ((morph < 0.5f ? morph + 0.5f : 1.0f - 2.0f * (morph - 0.5f)) * 1.1f, 0.005f, 1.0f);
    const auto sawShape = std::clamp (10.0f - 21.0f * morph, 0.0f, 1.0f);
    const auto sawLevel = std::clamp (8.0f * (1.0f - morph), 0.02f, 1.0f);

    square.render (f0, noteToFrequency (note + squareSync, sampleRate), squarePw, 1.0f, scratch.data(), size);
    saw.render (fA, sawPw, sawShape, out, size);

    const auto norm = 1.0f / std::max (squareLevel, sawLevel);
    Ramp sawRamp (sawGain, 0.5f * sawLevel * norm, size);
    Ramp squareRamp (squareGain, 0.3f * squareLevel * norm, size);
    for (size_t i = 0; i < size; ++i)
        out[i] = out[i] * sawRamp.next() + scratch[i] * squareRamp.next();
}
} // namespace plaits
