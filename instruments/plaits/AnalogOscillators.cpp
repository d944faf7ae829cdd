#include "instruments/plaits/AnalogOscillators.h"

#include "instruments/plaits/Dsp.h"

namespace plaits
{
namespace
{
    // A pulse narrower than two periods of the frequency would alias; at 0.25 only a square fits.
    float limitPulseWidth (float pulseWidth, float frequency) noexcept
    {
        if (frequency >= 0.25f)
            return 0.5f;
        return std::clamp (pulseWidth, 2.0f * frequency, 1.0f - 2.0f * frequency);
    }
} // namespace

void SyncShapeOscillator::render (float masterFrequency, float slaveFrequency, float pulseWidth,
                                  float waveshape, float* out, size_t size) noexcept
{
    masterFrequency = std::min (masterFrequency, 0.25f);
    slaveFrequency = std::min (slaveFrequency, 0.25f);
    pulseWidth = limitPulseWidth (pulseWidth, slaveFrequency);

    Ramp masterRamp (masterFrequencyState, masterFrequency, size);
    Ramp slaveRamp (slaveFrequencyState, slaveFrequency, size);
    Ramp pulseWidthRamp (pulseWidthState, pulseWidth, size);
    Ramp waveshapeRamp (waveshapeState, waveshape, size);

    for (size_t i = 0; i < size; ++i)
    {
        Corrected sample{nextSample, 0.0f};

        const auto fm = masterRamp.next();
        const auto fs = slaveRamp.next();
        const auto pw = pulseWidthRamp.next();
        const auto shape = waveshapeRamp.next();

        const auto squareAmount = 2.0f * std::max (shape - 0.5f, 0.0f);
        const auto triangleAmount = std::max (1.0f - 2.0f * shape, 0.0f);
        const auto up = 1.0f / pw;
        const auto down = 1.0f / (1.0f - pw);
        const auto naive = [&] (float p)
        {
            auto v = p;
            const auto square = p < pw ? 0.0f : 1.0f;
            v += (square - v) * squareAmount;
            const auto triangle = p < pw ? p * up : 1.0f - (p - pw) * down;
            v += (triangle - v) * triangleAmount;
            return v;
        };

        auto reset = false;
        auto crossing = false;
        auto resetTime = 0.0f;
        masterPhase += fm;
        if (masterPhase >= 1.0f)
        {
            masterPhase -= 1.0f;
            resetTime = discontinuityTime (masterPhase, fm);
            auto p = slavePhase + (1.0f - resetTime) * fs;
            if (p >= 1.0f)
            {
                p -= 1.0f;
                crossing = true;
            }
            if (!high && p >= pw)
                crossing = true;
            const auto value = naive (p);
            sample.jump (-value, resetTime);
            reset = true;
        }

        slavePhase += fs;
        if (!reset || crossing)
        {
            const auto slopeChange = (up + down) * fs * triangleAmount;
            for (;;)
            {
                if (!high)
                {
                    if (slavePhase < pw)
                        break;
                    const auto t = discontinuityTime (slavePhase - pw, previousPulseWidth - pw + fs);
                    sample.jump (squareAmount, t);
                    sample.slope (-slopeChange, t);
                    high = true;
                }
                if (slavePhase < 1.0f)
                    break;
                slavePhase -= 1.0f;
                const auto t = discontinuityTime (slavePhase, fs);
                sample.jump (-(1.0f - triangleAmount), t);
                sample.slope (slopeChange, t);
                high = false;
            }
        }

        if (reset)
        {
            slavePhase = resetTime * fs;
            high = false;
        }
        previousPulseWidth = pw;
        sample.next += naive (slavePhase);
        nextSample = sample.next;
        out[i] = 2.0f * sample.current - 1.0f;
    }
}

void NotchSawOscillator::render (float frequency, float pulseWidth, float waveshape, float* out,
                                 size_t size) noexcept
{
    frequency = std::min (frequency, 0.25f);
    pulseWidth = limitPulseWidth (pulseWidth, frequency);

    Ramp frequencyRamp (frequencyState, frequency, size);
    Ramp pulseWidthRamp (pulseWidthState, pulseWidth, size);
    Ramp waveshapeRamp (waveshapeState, waveshape, size);

    for (size_t i = 0; i < size; ++i)
    {
        Corrected sample{nextSample, 0.0f};

        const auto f = frequencyRamp.next();
        const auto pw = pulseWidthRamp.next();
        const auto triangleAmount = waveshapeRamp.next();
        const auto notchAmount = 1.0f - triangleAmount;
        const auto up = 1.0f / pw;
        const auto down = 1.0f / (1.0f - pw);
        const auto slopeChange = (up + down) * f * triangleAmount;

        phase += f;
        if (!high && phase >= pw)
        {
            const auto t = discontinuityTime (phase - pw, previousPulseWidth - pw + f);
            sample.jump ((1.2f - pw) * notchAmount, t);
            sample.slope (-slopeChange, t);
            high = true;
        }
        else if (phase >= 1.0f)
        {
            phase -= 1.0f;
            const auto t = discontinuityTime (phase, f);
            sample.jump (-1.2f * notchAmount, t);
            sample.slope (slopeChange, t);
            high = false;
        }

        const auto below = phase < pw;
        sample.next += (below ? phase : 1.2f) * notchAmount +
                       (below ? phase * up : 1.0f - (phase - pw) * down) * triangleAmount;
        previousPulseWidth = pw;
        nextSample = sample.next;
        out[i] = (2.0f * sample.current - 1.0f) / 1.2f;
    }
}

void SlopeOscillator::render (float frequency, float pulseWidth, float* out, size_t size) noexcept
{
    frequency = std::clamp (frequency, 0.000001f, 0.25f);
    pulseWidth = limitPulseWidth (pulseWidth, frequency);

    Ramp frequencyRamp (frequencyState, frequency, size);
    Ramp pulseWidthRamp (pulseWidthState, pulseWidth, size);

    for (size_t i = 0; i < size; ++i)
    {
        Corrected sample{nextSample, 0.0f};

        const auto f = frequencyRamp.next();
        const auto pw = pulseWidthRamp.next();
        const auto up = 1.0f / pw;
        const auto down = 1.0f / (1.0f - pw);
        const auto slopeChange = (up + down) * f;

        phase += f;
        const auto nowBelow = phase < pw;
        if (nowBelow != belowWidth)
        {
            belowWidth = nowBelow;
            sample.slope (-slopeChange, discontinuityTime (phase - pw, f));
        }

        float naive;
        if (phase >= 1.0f)
        {
            phase -= 1.0f;
            belowWidth = true;
            sample.slope (slopeChange, discontinuityTime (phase, f));
            naive = phase * up;
        }
        else
        {
            naive = belowWidth ? phase * up : 1.0f - (phase - pw) * down;
        }

        sample.next += naive;
        nextSample = sample.next;
        out[i] = 2.0f * sample.current - 1.0f;
    }
}
} // namespace plaits
