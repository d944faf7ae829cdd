#pragma once

#include "instruments/plaits/Tables.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace plaits
{
// Linear read of a table with size + 1 entries at x (0 to 1) x size; x is held inside the table.
template <typename Table>
inline float interpolate (const Table& table, float x, float size) noexcept
{
    const auto position = std::clamp (x * size, 0.0f, size);
    const auto integral = std::min (static_cast<size_t> (position), static_cast<size_t> (size) - 1);
    const auto fraction = position - static_cast<float> (integral);
    const auto a = static_cast<float> (table[integral]);
    const auto b = static_cast<float> (table[integral + 1]);
    return a + (b - a) * fraction;
}

// The same read on a periodic table: only the fractional part of x counts.
template <typename Table>
inline float interpolateWrap (const Table& table, float x, float size) noexcept
{
    x -= std::floor (x);
    if (!(x < 1.0f))
        x = 0.0f;
    const auto position = x * size;
    const auto integral = std::min (static_cast<size_t> (position), static_cast<size_t> (size) - 1);
    const auto fraction = position - static_cast<float> (integral);
    return table[integral] + (table[integral + 1] - table[integral]) * fraction;
}

inline float sine (float phase) noexcept
{
    return interpolateWrap (sineTable, phase, 1024.0f);
}

// Sine of a 32-bit phase shifted by a modulation m (a fraction of a cycle, within -4 to 4).
inline float sinePM (std::uint32_t phase, float modulation) noexcept
{
    modulation = std::clamp (modulation, -4.0f, 3.999f);
    phase += static_cast<std::uint32_t> ((modulation + 4.0f) * 536870912.0f) << 3;
    const auto index = phase >> 22;
    const auto fraction = static_cast<float> (phase << 10) * (1.0f / 4294967296.0f);
    const auto a = sineTable[index];
    return a + (sineTable[index + 1] - a) * fraction;
}

// Band-limiting corrections for a discontinuity t (0 to 1) of a sample before the current one.
inline float thisStep (float t) noexcept
{
    return 0.5f * t * t;
}
inline float nextStep (float t) noexcept
{
    return -0.5f * (1.0f - t) * (1.0f - t);
}
inline float nextSlope (float t) noexcept
{
    const auto u = 0.5f * t;
    const auto u2 = u * u;
    return 0.1875f - u + 1.5f * u2 - u2 * u2;
}
inline float thisSlope (float t) noexcept
{
    return nextSlope (1.0f - t);
}

// Position of a discontinuity, held inside the sample so that an odd ramp cannot blow it up.
inline float discontinuityTime (float numerator, float denominator) noexcept
{
    const auto t = numerator / std::max (denominator, 1.0e-9f);
    return std::clamp (t, 0.0f, 1.0f);
}

// The current and next output sample of an oscillator that corrects its discontinuities.
struct Corrected
{
    float current = 0.0f;
    float next = 0.0f;

    void jump (float size, float t) noexcept
    {
        current += size * thisStep (t);
        next += size * nextStep (t);
    }

    void slope (float size, float t) noexcept
    {
        current += size * thisSlope (t);
        next += size * nextSlope (t);
    }
};

// Moves a stored control linearly to a new target over one render call; the store ends at the target.
class Ramp
{
public:
    Ramp (float& stored, float target, size_t size) noexcept
        : store (stored)
        , goal (target)
        , value (stored)
        , increment ((target - stored) / static_cast<float> (size))
    {
    }

    ~Ramp() { store = goal; }

    Ramp (const Ramp&) = delete;
    Ramp& operator= (const Ramp&) = delete;

    float next() noexcept
    {
        value += increment;
        return value;
    }

    // The value at a fraction t of the way from the previous sample to the current one.
    float subSample (float t) const noexcept { return value - increment + increment * t; }

private:
    float& store;
    float goal;
    float value;
    float increment;
};

class OnePole
{
public:
    void setFrequency (float f) noexcept
    {
        g = 3.14159265f * f + 11.583945f * f * f * f;
        gi = 1.0f / (1.0f + g);
    }

    float lowPass (float in) noexcept
    {
        const auto lp = (g * in + state) * gi;
        state = g * (in - lp) + lp;
        return lp;
    }

    float highPass (float in) noexcept { return in - lowPass (in); }

private:
    float g = 0.0f;
    float gi = 1.0f;
    float state = 0.0f;
};

class StateVariableFilter
{
public:
    void setFrequencyAndQ (float f, float q) noexcept
    {
        g = f * (3.14159265f + f * f * (10.108047f + 55.787388f * f * f));
        r = 1.0f / q;
        h = 1.0f / (1.0f + r * g + g * g);
    }

    float lowPass (float in) noexcept
    {
        float lp, bp;
        step (in, lp, bp);
        return lp;
    }

    float bandPass (float in) noexcept
    {
        float lp, bp;
        step (in, lp, bp);
        return bp;
    }

    void reset() noexcept { s1 = s2 = 0.0f; }

private:
    void step (float in, float& lp, float& bp) noexcept
    {
        const auto hp = (in - (r + g) * s1 - s2) * h;
        bp = g * hp + s1;
        s1 = g * hp + bp;
        lp = g * bp + s2;
        s2 = g * bp + lp;
    }

    float g = 0.0f, r = 1.0f, h = 1.0f;
    float s1 = 0.0f, s2 = 0.0f;
};

// One random state for the whole program, as the modal engines share one dust source.
float randomFloat() noexcept;

inline float dustNoise (float frequency) noexcept
{
    const auto u = randomFloat();
    return u < frequency ? u / frequency : 0.0f;
}
} // namespace plaits
