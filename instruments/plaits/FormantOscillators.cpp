#include "instruments/plaits/FormantOscillators.h"

#include "instruments/plaits/Dsp.h"

namespace plaits
{
namespace
{
    float carrierWindow (float phase, float shape) noexcept
    {
        const auto s3 = 3.0f * shape;
        const auto integral = static_cast<int> (s3);
        const auto t = 1.0f - (s3 - static_cast<float> (integral));
        float warped;
        if (integral == 0)
        {
            warped = std::min (phase * (1.0f + 15.0f * t * t * t), 1.0f) + 0.75f;
        }
        else if (integral == 1)
        {
            const auto b = 0.001f + 0.499f * t * t * t;
            warped = (phase < b ? phase * 0.5f / b : 0.5f + (phase - b) * 0.5f / (1.0f - b)) + 0.75f;
        }
        else
        {
            const auto u = 1.0f - t;
            warped = std::min (0.25f + phase * (0.5f + 14.5f * u * u * u), 0.75f);
        }
        return (sine (warped) + 1.0f) * 0.25f;
    }

    float grain (float carrierPhase, float formantPhase, float shape, float bleed) noexcept
    {
        return carrierWindow (carrierPhase, shape) * (sine (formantPhase) + bleed) / (1.0f + bleed);
    }

    float syncedFormant (float carrier, float reset, float formant, float shape, float mode) noexcept
    {
        auto ramp = 0.5f * (1.0f + sine (0.5f * reset + 0.25f));
        float offset, shift;
        if (mode < 0.333f)
        {
            offset = 1.0f;
            shift = 0.25f + 1.5f * mode;
        }
        else
        {
            shift = 0.7495f - 0.75f * (mode - 0.33f);
            offset = mode < 0.666f ? -sine (shift) : 0.001f;
        }
        const auto disc = sine (formant + shift);
        float contour;
        if (shape < 0.5f)
        {
            if (carrier >= 0.5f)
                ramp *= 2.0f * shape;
            contour = 1.0f + (sine (carrier + 0.25f) - 1.0f) * 2.0f * shape;
        }
        else
        {
            contour = sine (carrier + 0.5f * shape);
        }
        return ((disc + offset) * ramp - offset) * contour;
    }
} // namespace

void FormantGrainOscillator::render (float carrierFrequency, float formantFrequency, float shape, float bleed,
                                     float* out, size_t size) noexcept
{
    Ramp carrierRamp (carrierFrequencyState, std::min (carrierFrequency, 0.125f), size);
    Ramp formantRamp (formantFrequencyState, std::min (formantFrequency, 0.25f), size);
    Ramp shapeRamp (shapeState, shape, size);
    Ramp bleedRamp (bleedState, bleed, size);

    for (size_t i = 0; i < size; ++i)
    {
        Corrected sample{nextSample, 0.0f};
        const auto fc = carrierRamp.next();
        const auto ff = formantRamp.next();
        const auto s = shapeRamp.next();
        const auto b = bleedRamp.next();

        carrierPhase += fc;
        if (carrierPhase >= 1.0f)
        {
            carrierPhase -= 1.0f;
            const auto r = discontinuityTime (carrierPhase, fc);
            const auto before = grain (1.0f, formantPhase + (1.0f - r) * ff, shapeRamp.subSample (1.0f - r),
                                       bleedRamp.subSample (1.0f - r));
            const auto after = grain (0.0f, 0.0f, s, b);
            sample.jump (after - before, r);
            formantPhase = r * ff;
        }
        else
        {
            formantPhase += ff;
            if (formantPhase >= 1.0f)
                formantPhase -= 1.0f;
        }

        sample.next += grain (carrierPhase, formantPhase, s, b);
        nextSample = sample.next;
        out[i] = sample.current;
    }
}

void FormantSyncOscillator::render (float carrierFrequency, float formantFrequency, float shape, float mode,
                                    float* out, size_t size) noexcept
{
    Ramp carrierRamp (carrierFrequencyState, std::min (carrierFrequency, 0.125f), size);
    Ramp formantRamp (formantFrequencyState, std::min (formantFrequency, 0.25f), size);
    Ramp shapeRamp (shapeState, shape, size);
    Ramp modeRamp (modeState, mode, size);

    for (size_t i = 0; i < size; ++i)
    {
        Corrected sample{nextSample, 0.0f};
        const auto fc = carrierRamp.next();
        const auto ff = formantRamp.next();
        const auto s = shapeRamp.next();
        const auto m = modeRamp.next();

        resetPhase += 2.0f * fc;
        carrierPhase += fc;
        if (resetPhase >= 1.0f)
        {
            resetPhase -= 1.0f;
            const auto r = discontinuityTime (resetPhase, 2.0f * fc);
            const auto wrapped = carrierPhase >= 1.0f;
            const auto before = syncedFormant (wrapped ? 1.0f : 0.5f, 1.0f, formantPhase + (1.0f - r) * ff,
                                               shapeRamp.subSample (1.0f - r), modeRamp.subSample (1.0f - r));
            const auto after = syncedFormant (wrapped ? 0.0f : 0.5f, 0.0f, 0.0f, s, m);
            sample.jump (after - before, r);
            formantPhase = r * ff;
            if (carrierPhase > 1.0f)
                carrierPhase = resetPhase * 0.5f;
        }
        else
        {
            formantPhase += ff;
            if (formantPhase >= 1.0f)
                formantPhase -= 1.0f;
        }
        if (carrierPhase >= 1.0f)
            carrierPhase -= 1.0f;

        sample.next += syncedFormant (carrierPhase, resetPhase, formantPhase, s, m);
        nextSample = sample.next;
        out[i] = sample.current;
    }
}
} // namespace plaits
