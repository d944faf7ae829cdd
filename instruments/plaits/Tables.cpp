#include "instruments/plaits/Tables.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace plaits
{
namespace
{
    constexpr float pi = 3.14159265358979f;

    // Cubic Hermite segments through anchors spaced `spacing` entries apart; slopes are per entry.
    std::vector<float> hermiteThrough (const std::vector<float>& anchors, const std::vector<float>& slopes,
                                       int spacing)
    {
        std::vector<float> values ((anchors.size() - 1) * static_cast<size_t> (spacing) + 1);
        for (size_t k = 0; k + 1 < anchors.size(); ++k)
        {
            for (int s = 0; s < spacing; ++s)
            {
                const auto t = static_cast<float> (s) / static_cast<float> (spacing);
                const auto h00 = 2.0f * t * t * t - 3.0f * t * t + 1.0f;
                const auto h10 = t * t * t - 2.0f * t * t + t;
                const auto h01 = -2.0f * t * t * t + 3.0f * t * t;
                const auto h11 = t * t * t - t * t;
                const auto width = static_cast<float> (spacing);
                values[k * static_cast<size_t> (spacing) + static_cast<size_t> (s)] =
                    h00 * anchors[k] + h10 * width * slopes[k] + h01 * anchors[k + 1] +
                    h11 * width * slopes[k + 1];
            }
        }
        values.back() = anchors.back();
        return values;
    }

    // Centred-difference slopes; the curve is odd about the first anchor, and the last slope
    // looks at `after`, the value one entry past the last anchor.
    std::vector<float> oddCurveSlopes (const std::vector<float>& anchors, int spacing, float after)
    {
        const auto n = anchors.size();
        std::vector<float> slopes (n);
        const auto width = static_cast<float> (spacing);
        slopes[0] = anchors[1] / width;
        for (size_t k = 1; k + 1 < n; ++k)
            slopes[k] = (anchors[k + 1] - anchors[k - 1]) / (2.0f * width);
        slopes[n - 1] = (after - anchors[n - 2]) / (width + 1.0f);
        return slopes;
    }

    // Fold curves: anchors every 16 entries from 256 to 512. The plain centred slopes put some
    // zero crossings one entry off, so for each required crossing the slope at the nearer end of
    // its segment is solved for the curve to pass through zero half-way between the two entries.
    std::array<float, 516> foldCurve (const std::vector<float>& anchors, const std::array<float, 3>& tail,
                                      const std::vector<float>& crossings)
    {
        constexpr int spacing = 16;
        auto slopes = oddCurveSlopes (anchors, spacing, tail[0]);
        for (const auto crossing : crossings)
        {
            const auto k = static_cast<size_t> ((crossing - 256.0f) / spacing);
            const auto t = (crossing - 256.0f - static_cast<float> (k * spacing)) / spacing;
            const auto h00 = 2.0f * t * t * t - 3.0f * t * t + 1.0f;
            const auto h10 = t * t * t - 2.0f * t * t + t;
            const auto h01 = -2.0f * t * t * t + 3.0f * t * t;
            const auto h11 = t * t * t - t * t;
            const auto fixed = h00 * anchors[k] + h01 * anchors[k + 1];
            if (t < 0.5f)
                slopes[k] = -(fixed + h11 * spacing * slopes[k + 1]) / (h10 * spacing);
            else
                slopes[k + 1] = -(fixed + h10 * spacing * slopes[k]) / (h11 * spacing);
        }
        const auto upper = hermiteThrough (anchors, slopes, spacing);

        std::array<float, 516> table{};
        for (size_t j = 0; j < upper.size(); ++j)
        {
            table[256 + j] = upper[j];
            table[256 - j] = -upper[j];
        }
        table[256] = 0.0f;
        std::copy (tail.begin(), tail.end(), table.begin() + 513);
        return table;
    }

    // Shaper curves given by anchors every 8 entries from 128 to 256: cubic Hermite segments with
    // centred-difference slopes (the slope at 128 taken from the mirrored curve), mirrored below 128.
    std::array<std::int16_t, 257> shaperFromAnchors (const std::vector<float>& anchors)
    {
        constexpr int spacing = 8;
        const auto n = anchors.size();
        auto slopes = oddCurveSlopes (anchors, spacing, 0.0f);
        slopes[n - 1] = (anchors[n - 1] - anchors[n - 2]) / spacing;
        const auto upper = hermiteThrough (anchors, slopes, spacing);

        std::array<std::int16_t, 257> curve{};
        for (size_t j = 0; j < upper.size(); ++j)
        {
            const auto value =
                static_cast<std::int16_t> (std::lround (std::clamp (upper[j], -32767.0f, 32767.0f)));
            curve[128 + j] = value;
            curve[128 - j] = static_cast<std::int16_t> (-value);
        }
        return curve;
    }

    std::array<std::int16_t, 257> shaperFromFunction (float (*y) (float))
    {
        std::array<std::int16_t, 257> curve{};
        for (size_t i = 0; i < curve.size(); ++i)
        {
            const auto x = static_cast<float> (i) / 128.0f - 1.0f;
            curve[i] = static_cast<std::int16_t> (std::lround (32767.0f * y (x)));
        }
        return curve;
    }
} // namespace

const std::array<float, 1281> sineTable = []
{
    std::array<float, 1281> table{};
    for (size_t i = 0; i < table.size(); ++i)
        table[i] =
            static_cast<float> (std::sin (2.0 * 3.14159265358979323846 * static_cast<double> (i) / 1024.0));
    return table;
}();

const std::array<float, 256> pitchRatioHighTable = []
{
    std::array<float, 256> table{};
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = std::pow (2.0f, (static_cast<float> (i) - 128.0f) / 12.0f);
    return table;
}();

const std::array<float, 256> pitchRatioLowTable = []
{
    std::array<float, 256> table{};
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = std::pow (2.0f, static_cast<float> (i) / 3072.0f);
    return table;
}();

const std::array<float, 129> fmRatioTable = []
{
    const auto detune = std::pow (2.0f, 16.0f / 1200.0f);
    const auto root2 = std::sqrt (2.0f);
    const float ratios[] = {0.5f,
                            0.5f * detune,
                            root2 / 2.0f,
                            pi / 4.0f,
                            1.0f,
                            detune,
                            root2,
                            pi / 2.0f,
                            7.0f / 4.0f,
                            2.0f,
                            2.0f * detune,
                            9.0f / 4.0f,
                            11.0f / 4.0f,
                            2.0f * root2,
                            3.0f,
                            pi,
                            2.0f * std::sqrt (3.0f),
                            4.0f,
                            3.0f * root2,
                            1.5f * pi,
                            5.0f,
                            4.0f * root2,
                            8.0f};
    std::vector<float> semitones;
    for (const auto ratio : ratios)
        semitones.insert (semitones.end(), 3, 12.0f * std::log2 (ratio));

    // Fill the widest gaps first so that the knob spends more travel between distant ratios.
    while (semitones.size() < 128)
    {
        size_t widest = 0;
        auto widestGap = -1.0f;
        for (size_t i = 0; i + 1 < semitones.size(); ++i)
        {
            const auto gap = semitones[i + 1] - semitones[i];
            if (gap > widestGap)
            {
                widestGap = gap;
                widest = i;
            }
        }
        semitones.insert (semitones.begin() + static_cast<std::ptrdiff_t> (widest) + 1,
                          0.5f * (semitones[widest] + semitones[widest + 1]));
    }
    semitones.push_back (semitones.back());

    std::array<float, 129> table{};
    std::copy (semitones.begin(), semitones.end(), table.begin());
    return table;
}();

const std::array<float, 516> foldTable =
    foldCurve ({0.0f, 0.7793f, 0.0337f, -0.503f, 0.2024f, 0.6923f, 0.4557f, 0.4033f, 0.6793f, 0.8257f, 0.826f,
                0.8561f, 0.911f, 0.9436f, 0.9625f, 0.9809f, 0.9981f},
               {0.99903f, 1.0f, 1.0f}, {288.5f, 316.5f});

const std::array<float, 516> foldTable2 =
    foldCurve ({0.0f, 0.6202f, -0.2577f, -0.6101f, 0.2501f, 0.4319f, -0.5893f, -0.5065f, 0.3604f, 0.1921f,
                -0.6557f, -0.8303f, -0.9036f, -0.944f, -0.9695f, -0.9871f, -1.0f},
               {-1.00069f, -1.00137f, -1.00137f}, {284.5f, 316.5f, 341.5f, 378.5f, 401.5f});

const std::array<std::array<std::int16_t, 257>, 5> shaperTables = {
    shaperFromAnchors ({0, 12127, 13892, 14720, 15230, 15597, 15890, 16145, 16384, 16622, 16877, 17170, 17537,
                        18047, 18875, 20640, 32767}),
    shaperFromFunction ([] (float x)
                        { return (x < 0.0f ? -1.0f : 1.0f) * std::acos (1.0f - 2.0f * std::abs (x)) / pi; }),
    shaperFromFunction ([] (float x) { return x; }),
    shaperFromAnchors ({0, 627, 2454, 5324, 8990, 13136, 17404, 21428, 24861, 27407, 28846, 29056, 28018,
                        22039, 11327, 2752, 0}),
    shaperFromFunction ([] (float x) { return std::sin (1.5f * pi * x); }),
};

const std::array<float, 65> stiffnessTable = []
{
    std::array<float, 65> table{};
    for (size_t i = 0; i < table.size(); ++i)
    {
        const auto g = static_cast<float> (i) / 64.0f;
        if (g < 0.25f)
            table[i] = -(0.25f - g) * 0.25f;
        else if (g < 0.3f)
            table[i] = 0.0f;
        else if (g < 0.9f)
            table[i] = 0.01f * std::pow (10.0f, 2.005f * (g - 0.3f) / 0.6f) - 0.01f;
        else
        {
            const auto h = (g - 0.9f) / 0.1f;
            table[i] = 1.5f - std::cos (pi * h * h) / 2.0f;
        }
    }
    table[63] = 2.0f;
    table[64] = 2.0f;
    return table;
}();

float semitonesToRatio (float semitones) noexcept
{
    // The negated comparison also catches NaN.
    auto p = semitones + 128.0f;
    if (!(p >= 0.0f))
        p = 0.0f;
    p = std::min (p, 255.999f);
    const auto integral = static_cast<int> (p);
    const auto fraction = p - static_cast<float> (integral);
    return pitchRatioHighTable[static_cast<size_t> (integral)] *
           pitchRatioLowTable[static_cast<size_t> (fraction * 256.0f)];
}

float noteToFrequency (float note, float sampleRate) noexcept
{
    auto n = note - 9.0f;
    if (!(n >= -128.0f))
        n = -128.0f;
    n = std::min (n, 127.0f);
    return (55.0f / sampleRate) * 0.25f * semitonesToRatio (n);
}
} // namespace plaits
