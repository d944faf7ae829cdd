#include "instruments/plaits/WaveshapingEngine.h"

#include "instruments/plaits/Dsp.h"

namespace plaits
{
namespace
{
    // Pulls an effect back as the product of frequency and brightness nears Nyquist.
    float tame (float frequency, float brightness, float order) noexcept
    {
        const auto edge = 0.5f / order;
        const auto a = std::clamp (1.0f - (frequency * brightness - edge) / (0.5f - edge), 0.0f, 1.0f);
        return a * a * a;
    }

    float hermiteFold (const std::array<float, 516>& table, float u) noexcept
    {
        const auto p = std::clamp (512.0f * u, 0.0f, 512.0f);
        const auto j = std::min (static_cast<size_t> (p), size_t{512});
        const auto t = p - static_cast<float> (j);
        const auto a = table[j];
        const auto b = table[j + 1];
        const auto c = table[j + 2];
        const auto d = table[j + 3];
        const auto c1 = 0.5f * (c - a);
        const auto v = b - c;
        const auto w = c1 + v;
        const auto a3 = w + v + 0.5f * (d - b);
        return ((a3 * t - (w + a3)) * t + c1) * t + b;
    }

    float shaperRead (size_t curve, size_t index, float fraction) noexcept
    {
        const auto& table = shaperTables[curve];
        const auto a = static_cast<float> (table[index]);
        const auto b = static_cast<float> (table[index + 1]);
        return (a + (b - a) * fraction) * (1.0f / 32768.0f);
    }
} // namespace

WaveshapingEngine::WaveshapingEngine (const float* voiceSampleRate) noexcept
    : Engine (voiceSampleRate, false)
{
}

void WaveshapingEngine::render (const EngineParameters& parameters, float* out, float* aux, size_t size,
                                bool*) noexcept
{
    const auto f0 = noteToFrequency (parameters.note, currentSampleRate());
    slope.render (f0, 0.5f + 0.45f * parameters.morph, out, size);
    triangle.render (f0, 0.5f, aux, size);

    const auto brightness = 3.0f + 5.0f * std::abs (parameters.morph - 0.5f);
    const auto shapeAmount = 2.0f * std::abs (parameters.harmonics - 0.5f);
    const auto shapeAttenuation = tame (f0, brightness, 16.0f);
    const auto foldAttenuation =
        tame (f0, brightness * (3.0f + 5.0f * shapeAmount * shapeAttenuation), 12.0f);
    const auto g = parameters.timbre * (2.0f - parameters.timbre);

    Ramp shapeRamp (shape, 0.5f + (parameters.harmonics - 0.5f) * shapeAttenuation, size);
    Ramp foldRamp (foldGain, 0.03f + 0.46f * parameters.timbre * foldAttenuation, size);
    Ramp overtoneRamp (overtoneGain, g * (2.0f - g), size);

    for (size_t i = 0; i < size; ++i)
    {
        const auto s = std::clamp (shapeRamp.next(), 0.0f, 1.0f) * 3.9999f;
        const auto curve = std::min (static_cast<size_t> (s), size_t{3});
        const auto shapeFraction = s - static_cast<float> (curve);

        const auto w = 127.0f * out[i] + 128.0f;
        const auto wFloor = std::floor (std::clamp (w, -1024.0f, 1024.0f));
        const auto index = static_cast<size_t> (static_cast<int> (wFloor) & 255);
        const auto wFraction = w - wFloor;

        const auto x = shaperRead (curve, index, wFraction);
        const auto y = shaperRead (curve + 1, index, wFraction);
        const auto shaped = x + (y - x) * shapeFraction;

        const auto u = shaped * foldRamp.next() + 0.5f;
        const auto fold = hermiteFold (foldTable, u);
        const auto fold2 = -hermiteFold (foldTable2, u);
        const auto sineWave = sine (aux[i] * 0.25f + 0.5f);
        out[i] = fold;
        aux[i] = sineWave + (fold2 - sineWave) * overtoneRamp.next();
    }
}
} // namespace plaits
