#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

// Offline measurements of rendered audio shared by the instrument tests.
namespace audio_measure
{
inline double rms (const float* samples, size_t count)
{
    double sum = 0.0;
    for (size_t i = 0; i < count; ++i)
        sum += static_cast<double> (samples[i]) * samples[i];
    return count == 0 ? 0.0 : std::sqrt (sum / static_cast<double> (count));
}

inline double rms (const std::vector<float>& samples, size_t begin, size_t end)
{
    return rms (samples.data() + begin, end - begin);
}

// Fundamental period in samples, searched between two lags by normalised autocorrelation and
// refined by a parabola through the best lag and its neighbours. Returns 0 when the best lag
// sits on the edge of the window, that is, when the pitch lies outside it.
inline double periodBetween (const std::vector<float>& x, int minLag, int maxLag)
{
    const auto window = static_cast<int> (x.size()) - maxLag - 1;
    auto correlation = [&] (int lag)
    {
        double xy = 0.0, xx = 0.0, yy = 0.0;
        for (int n = 0; n < window; ++n)
        {
            xy += static_cast<double> (x[size_t (n)]) * x[size_t (n + lag)];
            xx += static_cast<double> (x[size_t (n)]) * x[size_t (n)];
            yy += static_cast<double> (x[size_t (n + lag)]) * x[size_t (n + lag)];
        }
        return xy / std::sqrt (xx * yy + 1.0e-30);
    };

    std::vector<double> r;
    for (int lag = minLag - 1; lag <= maxLag + 1; ++lag)
        r.push_back (correlation (lag));
    const auto best = std::max_element (r.begin() + 1, r.end() - 1) - r.begin();
    if (best == 1 || best == static_cast<long> (r.size()) - 2)
        return 0.0;
    const auto a = r[size_t (best - 1)], b = r[size_t (best)], c = r[size_t (best + 1)];
    const auto offset = 0.5 * (a - c) / (a - 2.0 * b + c);
    return minLag - 1 + static_cast<double> (best) + offset;
}

inline double centsBetween (double frequency, double reference)
{
    return 1200.0 * std::log2 (frequency / reference);
}

// Magnitude of one frequency under a Hann window (a single-bin DFT).
inline double magnitudeAt (const std::vector<float>& x, size_t begin, size_t count, double frequency,
                           double sampleRate)
{
    double re = 0.0, im = 0.0;
    const auto w = 2.0 * 3.14159265358979323846 * frequency / sampleRate;
    for (size_t n = 0; n < count; ++n)
    {
        const auto hann = 0.5 - 0.5 * std::cos (2.0 * 3.14159265358979323846 * double (n) / double (count));
        const auto v = hann * x[begin + n];
        re += v * std::cos (w * double (n));
        im -= v * std::sin (w * double (n));
    }
    return std::sqrt (re * re + im * im) * 2.0 / (0.5 * double (count));
}

inline bool isCleanSample (float x)
{
    return std::isfinite (x) && (x == 0.0f || std::isnormal (x));
}
} // namespace audio_measure
