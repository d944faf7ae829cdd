#include "instruments/plaits/FMEngine.h"

#include "instruments/plaits/Dsp.h"

namespace plaits
{
FMEngine::FMEngine (const float* voiceSampleRate) noexcept
    : Engine (voiceSampleRate, false)
    , carrierFrequency (55.0f / 48000.0f)
    , modulatorFrequency (55.0f / 48000.0f)
{
}

void FMEngine::render (const EngineParameters& parameters, float* out, float* aux, size_t size,
                       bool*) noexcept
{
    const auto sampleRate = currentSampleRate();
    // Two octaves down: four sub-samples per output sample bring it back up.
    const auto note = parameters.note - 24.0f;
    const auto ratio = interpolate (fmRatioTable, parameters.harmonics, 128.0f);
    const auto modulatorNote = note + ratio;
    const auto targetModulator = std::clamp (noteToFrequency (modulatorNote, sampleRate), 0.0f, 0.5f);
    auto taming = std::clamp (1.0f - (modulatorNote - 72.0f) * 0.025f, 0.0f, 1.0f);
    taming *= taming;

    Ramp carrierRamp (carrierFrequency, noteToFrequency (note, sampleRate), size);
    Ramp modulatorRamp (modulatorFrequency, targetModulator, size);
    Ramp amountRamp (amount, 2.0f * parameters.timbre * parameters.timbre * taming, size);
    Ramp feedbackRamp (feedback, 2.0f * parameters.morph - 1.0f, size);

    constexpr float cycle = 4294967296.0f;
    for (size_t i = 0; i < size; ++i)
    {
        const auto fc = carrierRamp.next();
        const auto fm = modulatorRamp.next();
        const auto depth = amountRamp.next();
        const auto fb = feedbackRamp.next();

        const auto phaseFeedback = fb < 0.0f ? 0.5f * fb * fb : 0.0f;
        const auto modulatorFeedback = fb > 0.0f ? 0.25f * fb * fb : 0.0f;
        const auto carrierIncrement = static_cast<std::uint32_t> (cycle * std::clamp (fc, 0.0f, 0.99f));

        for (size_t j = 0; j < 4; ++j)
        {
            const auto modulatorIncrement = std::clamp (fm * (1.0f + previous * phaseFeedback), 0.0f, 0.99f);
            modulatorPhase += static_cast<std::uint32_t> (cycle * modulatorIncrement);
            carrierPhase += carrierIncrement;
            subPhase += carrierIncrement >> 1;

            const auto modulator = sinePM (modulatorPhase, modulatorFeedback * previous);
            const auto carrier = sinePM (carrierPhase, depth * modulator);
            const auto sub = sinePM (subPhase, depth * carrier * 0.25f);
            previous += (carrier - previous) * 0.05f;

            carrierHead += carrier * decimatorFir[3 - j];
            carrierTail += carrier * decimatorFir[j];
            subHead += sub * decimatorFir[3 - j];
            subTail += sub * decimatorFir[j];
        }

        out[i] = carrierHead;
        aux[i] = subHead;
        carrierHead = carrierTail;
        carrierTail = 0.0f;
        subHead = subTail;
        subTail = 0.0f;
    }
}
} // namespace plaits
