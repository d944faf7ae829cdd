#include "instruments/plaits/AdditiveEngine.h"
#include "instruments/plaits/FMEngine.h"
#include "instruments/plaits/GrainEngine.h"
#include "instruments/plaits/ModalEngine.h"
#include "instruments/plaits/Tables.h"
#include "instruments/plaits/VirtualAnalogEngine.h"
#include "instruments/plaits/WaveshapingEngine.h"
#include "tests/instruments/AudioMeasure.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace plaits
{
namespace
{
    struct EngineCase
    {
        const char* name;
        std::function<std::unique_ptr<Engine> (const float*)> make;
        float harmonics, timbre, morph;
    };

    // Settings that leave a clear fundamental (no detune, no sync, unit ratios, no stiffness).
    float fmUnitRatioHarmonics()
    {
        for (size_t i = 0; i < fmRatioTable.size(); ++i)
            if (fmRatioTable[i] == 0.0f)
                return static_cast<float> (i) / 128.0f;
        return 0.0f;
    }

    std::vector<EngineCase> engineCases()
    {
        return {
            {"virtual analog", [] (const float* sr) { return std::make_unique<VirtualAnalogEngine> (sr); },
             0.5f, 0.0f, 0.5f},
            {"waveshaping", [] (const float* sr) { return std::make_unique<WaveshapingEngine> (sr); }, 0.5f,
             0.3f, 0.5f},
            {"fm", [] (const float* sr) { return std::make_unique<FMEngine> (sr); }, fmUnitRatioHarmonics(),
             0.3f, 0.5f},
            {"grain", [] (const float* sr) { return std::make_unique<GrainEngine> (sr); }, 0.5f, 0.5f, 0.5f},
            {"additive", [] (const float* sr) { return std::make_unique<AdditiveEngine> (sr); }, 0.0f, 0.0f,
             0.5f},
            {"modal", [] (const float* sr) { return std::make_unique<ModalEngine> (sr); }, 0.28f, 0.8f, 0.5f},
        };
    }

    struct Rendered
    {
        std::vector<float> out, aux;
    };

    Rendered render (Engine& engine, EngineParameters parameters, size_t samples)
    {
        Rendered result{std::vector<float> (samples), std::vector<float> (samples)};
        bool enveloped = false;
        for (size_t done = 0; done < samples; done += 16)
        {
            const auto size = std::min<size_t> (16, samples - done);
            engine.render (parameters, result.out.data() + done, result.aux.data() + done, size, &enveloped);
        }
        return result;
    }

    EngineParameters parametersFor (const EngineCase& c, float note)
    {
        EngineParameters p;
        p.note = note;
        p.harmonics = c.harmonics;
        p.timbre = c.timbre;
        p.morph = c.morph;
        p.accent = 0.8f;
        return p;
    }
} // namespace

TEST (PlaitsEngines, Note69SoundsAt440HzOnEveryEngine)
{
    constexpr float sampleRate = 48000.0f;
    for (const auto& c : engineCases())
    {
        auto engine = c.make (&sampleRate);
        const auto rendered = render (*engine, parametersFor (c, 69.0f), 16000);
        const std::vector<float> tail (rendered.out.end() - 4096, rendered.out.end());
        ASSERT_GT (audio_measure::rms (tail, 0, tail.size()), 1.0e-3) << c.name;
        const auto period = audio_measure::periodBetween (tail, 95, 125);
        ASSERT_GT (period, 0.0) << c.name;
        EXPECT_NEAR (audio_measure::centsBetween (sampleRate / period, 440.0), 0.0, 5.0) << c.name;
    }
}

TEST (PlaitsEngines, EngineSampleRateIsReadOnEveryRender)
{
    auto sampleRate = 48000.0f;
    const auto c = engineCases()[0];
    auto engine = c.make (&sampleRate);
    render (*engine, parametersFor (c, 69.0f), 4800);
    sampleRate = 96000.0f;
    const auto rendered = render (*engine, parametersFor (c, 69.0f), 8000);
    const std::vector<float> tail (rendered.out.end() - 4096, rendered.out.end());
    const auto period = audio_measure::periodBetween (tail, 200, 240);
    ASSERT_GT (period, 0.0);
    EXPECT_NEAR (audio_measure::centsBetween (sampleRate / period, 440.0), 0.0, 5.0);
}

TEST (PlaitsEngines, OutputStaysFiniteAndBoundedAcrossTheNoteRange)
{
    constexpr float sampleRate = 48000.0f;
    // The modal resonator rings up to about 5 at full damping; the voice plays engines at 0.15.
    constexpr float peakLimit = 8.0f;
    const float notes[] = {-119.0f, -40.0f, 24.0f, 96.0f, 120.0f, 136.0f};
    const float corners[][3] = {
        {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 1.0f}};
    for (const auto& c : engineCases())
    {
        auto engine = c.make (&sampleRate);
        for (const auto note : notes)
            for (const auto& corner : corners)
            {
                EngineParameters p;
                p.note = note;
                p.harmonics = corner[0];
                p.timbre = corner[1];
                p.morph = corner[2];
                p.accent = 0.8f;
                const auto rendered = render (*engine, p, 2400);
                for (size_t i = 0; i < rendered.out.size(); ++i)
                {
                    ASSERT_TRUE (std::isfinite (rendered.out[i]) && std::isfinite (rendered.aux[i]))
                        << c.name << " note " << note;
                    ASSERT_LT (std::abs (rendered.out[i]), peakLimit) << c.name << " note " << note;
                    ASSERT_LT (std::abs (rendered.aux[i]), peakLimit) << c.name << " note " << note;
                }
            }
    }
}

TEST (PlaitsEngines, AdditiveAuxLeavesOutHarmonicsFiveSevenNineAndEleven)
{
    constexpr float sampleRate = 48000.0f;
    AdditiveEngine engine (&sampleRate);
    EngineParameters p;
    p.note = 45.0f; // 110 Hz: harmonics up to 12 stay well below Nyquist
    p.harmonics = 0.0f;
    p.timbre = 0.5f;
    p.morph = 0.2f;
    const auto rendered = render (engine, p, 14400);
    std::vector<double> level (13);
    for (int k = 1; k <= 12; ++k)
        level[size_t (k)] = audio_measure::magnitudeAt (rendered.aux, 9600, 4800, 110.0 * k, sampleRate);
    for (const int k : {1, 2, 3, 4, 6, 8, 10, 12})
        EXPECT_GT (level[size_t (k)], 1.0e-3) << "harmonic " << k;
    for (const int k : {5, 7, 9, 11})
        EXPECT_LT (level[size_t (k)], 1.0e-5) << "harmonic " << k;
    // The main output carries them.
    EXPECT_GT (audio_measure::magnitudeAt (rendered.out, 9600, 4800, 550.0, sampleRate), 1.0e-3);
}

TEST (PlaitsEngines, AdditiveCentroidMovesTheBrightestHarmonic)
{
    constexpr float sampleRate = 48000.0f;
    const std::pair<float, int> cases[] = {{0.0f, 1}, {1.0f, 24}};
    for (const auto& [centroid, loudest] : cases)
    {
        AdditiveEngine engine (&sampleRate);
        EngineParameters p;
        p.note = 33.0f; // 55 Hz keeps all 24 harmonics far from Nyquist
        p.timbre = centroid;
        p.morph = 1.0f;
        const auto rendered = render (engine, p, 9600);
        int best = 0;
        double bestLevel = 0.0;
        for (int k = 1; k <= 24; ++k)
        {
            const auto level = audio_measure::magnitudeAt (rendered.out, 4800, 4800, 55.0 * k, sampleRate);
            if (level > bestLevel)
            {
                bestLevel = level;
                best = k;
            }
        }
        EXPECT_EQ (best, loudest) << "centroid " << centroid;
    }
}

// A voice stops rendering when its envelope ends, with the modes still ringing, and resets its
// engines as its next note starts: a repeat must sound like the first strike, not on top of its ring.
TEST (PlaitsEngines, AModalStrikeAfterAResetSoundsLikeTheFirst)
{
    constexpr float sampleRate = 48000.0f;
    constexpr size_t strikeSamples = 4800;
    const auto strike = [&] (Engine& engine)
    {
        EngineParameters p;
        p.note = 60.0f;
        p.harmonics = 0.5f;
        p.timbre = 0.5f;
        p.morph = 0.8f;
        p.accent = 0.8f;
        std::vector<float> out (strikeSamples), aux (strikeSamples);
        bool enveloped = true;
        for (size_t done = 0; done < strikeSamples; done += Engine::maxChunkSize)
        {
            p.trigger = done == 0 ? TriggerState::risingEdge : TriggerState::low;
            engine.render (p, out.data() + done, aux.data() + done, Engine::maxChunkSize, &enveloped);
        }
        return audio_measure::rms (out, 0, strikeSamples);
    };

    ModalEngine engine (&sampleRate);
    const auto first = strike (engine);
    ASSERT_GT (first, 1.0e-3);
    for (int repeat = 1; repeat <= 2; ++repeat)
    {
        engine.reset();
        EXPECT_NEAR (20.0 * std::log10 (strike (engine) / first), 0.0, 0.5) << "repeat " << repeat;
    }
}

TEST (PlaitsEngines, FmHarmonicsZeroPutsTheModulatorAnOctaveBelow)
{
    // With the carrier at 440 Hz and a modulator at 220 Hz, sidebands fall on multiples of 220 Hz.
    constexpr float sampleRate = 48000.0f;
    FMEngine engine (&sampleRate);
    EngineParameters p;
    p.note = 69.0f;
    p.harmonics = 0.0f;
    p.timbre = 0.6f;
    p.morph = 0.5f;
    const auto rendered = render (engine, p, 9600);
    const auto sideband = audio_measure::magnitudeAt (rendered.out, 4800, 4800, 220.0, sampleRate);
    const auto between = audio_measure::magnitudeAt (rendered.out, 4800, 4800, 330.0, sampleRate);
    EXPECT_GT (sideband, 0.01);
    EXPECT_LT (between, sideband * 0.01);
}
} // namespace plaits
