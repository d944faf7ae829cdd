#include "instruments/Overdrive.h"

float Overdrive::softClip (float x) noexcept
{
    if (x < -3.0f)
        return -1.0f;
    if (x > 3.0f)
        return 1.0f;
    const auto x2 = x * x;
    return x * (27.0f + x2) / (27.0f + 9.0f * x2);
}

Overdrive::Gains Overdrive::gainsFor (float d) noexcept
{
    const auto d2 = d * d;
    const auto preA = 0.5f * d;
    const auto preB = 24.0f * d2 * d2 * d;
    const auto pre = preA + (preB - preA) * d2;
    const auto squashed = d * (2.0f - d);
    return {pre, 1.0f / softClip (0.33f + squashed * (pre - 0.33f))};
}

void Overdrive::settle (float d) noexcept
{
    const auto [pre, post] = gainsFor (d);
    preGain = pre;
    postGain = post;
}

void Overdrive::process (float* samples, int n, float d) noexcept
{
    if (n <= 0)
        return;

    const auto [pre, post] = gainsFor (d);

    const auto preStep = (pre - preGain) / static_cast<float> (n);
    const auto postStep = (post - postGain) / static_cast<float> (n);
    for (int i = 0; i < n; ++i)
    {
        preGain += preStep;
        postGain += postStep;
        samples[i] = softClip (preGain * samples[i]) * postGain;
    }
    // Land exactly on the targets, whatever the rounding of the steps.
    preGain = pre;
    postGain = post;
}
