#include "instruments/plaits/AnalogOscillators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
// Largest step between neighbouring samples once the oscillator has settled.
float largestStep (const std::function<void (float*, size_t)>& render)
{
    std::vector<float> x (4800);
    for (size_t i = 0; i < x.size(); i += 16)
        render (x.data() + i, 16);
    float largest = 0.0f;
    for (size_t i = 2000; i < x.size(); ++i)
        largest = std::max (largest, std::abs (x[i] - x[i - 1]));
    return largest;
}
} // namespace

// A naive saw falls by 2 in one sample; corrected jumps are shared between two samples, so no
// step comes near 2. A correction with the wrong sign would make the steps larger instead.
TEST (PlaitsAnalogOscillators, SawJumpsAreSpreadOverTwoSamples)
{
    for (const float f : {0.01f, 0.0537f, 0.13f})
    {
        plaits::SyncShapeOscillator sync;
        EXPECT_LT (largestStep ([&] (float* out, size_t n) { sync.render (f, f, 0.5f, 0.5f, out, n); }),
                   1.55f)
            << f;

        plaits::NotchSawOscillator saw;
        EXPECT_LT (largestStep ([&] (float* out, size_t n) { saw.render (f, 0.5f, 0.0f, out, n); }), 1.55f)
            << f;
    }
}

TEST (PlaitsAnalogOscillators, SlopeOscillatorIsATriangleAtHalfWidth)
{
    plaits::SlopeOscillator slope;
    std::vector<float> x (4800);
    for (size_t i = 0; i < x.size(); i += 16)
        slope.render (0.01f, 0.5f, x.data() + i, 16);
    float lo = 1.0f, hi = -1.0f;
    for (size_t i = 1000; i < x.size(); ++i)
    {
        lo = std::min (lo, x[i]);
        hi = std::max (hi, x[i]);
        // A triangle at 0.01 cycles per sample moves by 0.04 per sample.
        ASSERT_LT (std::abs (x[i] - x[i - 1]), 0.045f) << i;
    }
    EXPECT_NEAR (hi, 1.0f, 0.02f);
    EXPECT_NEAR (lo, -1.0f, 0.02f);
}
