#include "instruments/PlateReverb.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace
{
constexpr double twoPi = 6.283185307179586;

const std::array<double, 4096>& lfoTable()
{
    static const auto table = []
    {
        std::array<double, 4096> values{};
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = std::sin (twoPi * static_cast<double> (i) / 4096.0);
        return values;
    }();
    return table;
}
} // namespace

void PlateReverb::DelayLine::setEntries (double* lineEntries, size_t count) noexcept
{
    buffer = lineEntries;
    length = count;
    writePosition = 0;
}

double PlateReverb::DelayLine::process (double x) noexcept
{
    const auto n = static_cast<double> (length);
    const auto d = std::clamp (delay, 0.0, n - 1.0);
    buffer[writePosition] = x;
    auto readPosition = static_cast<double> (writePosition) - d;
    if (readPosition < 0.0)
        readPosition += n;
    const auto i = std::min (static_cast<size_t> (readPosition), length - 1);
    const auto f = readPosition - static_cast<double> (i);
    const auto j = i + 1 == length ? 0 : i + 1;
    const auto y = buffer[i] + (buffer[j] - buffer[i]) * f;
    if (++writePosition == length)
        writePosition = 0;
    return y;
}

double PlateReverb::DelayLine::tap (int behind) const noexcept
{
    const auto n = static_cast<long> (length);
    auto position = static_cast<long> (writePosition) - std::clamp (static_cast<long> (behind), 0L, n - 1);
    if (position < 0)
        position += n;
    return buffer[static_cast<size_t> (position)];
}

void PlateReverb::DelayLine::clear() noexcept
{
    std::fill (buffer, buffer + length, 0.0);
    writePosition = 0;
}

double PlateReverb::Lfo::read() noexcept
{
    auto p = 4096.0 * offset + phase;
    if (p >= 4096.0)
        p -= 4096.0;
    else if (p < 0.0)
        p += 4096.0;
    const auto i = std::min (static_cast<size_t> (p), size_t{4095});
    const auto j = (i + 1) % 4096;
    const auto f = p - static_cast<double> (i);
    const auto value = (1.0 - f) * table[i] + f * table[j];
    phase += increment;
    if (phase >= 4096.0)
        phase -= 4096.0;
    return value;
}

PlateReverb::PlateReverb()
    : allpasses{Allpass (lines[leftAllpass1]), Allpass (lines[leftAllpass2]), Allpass (lines[rightAllpass1]),
                Allpass (lines[rightAllpass2])}
{
    const double offsets[] = {0.0, 0.25, 0.5, 0.75};
    for (size_t k = 0; k < lfos.size(); ++k)
    {
        lfos[k].table = lfoTable().data();
        lfos[k].offset = offsets[k];
    }
    setSampleRate (44100.0);
}

double PlateReverb::coefficientFor (double cutoff) const noexcept
{
    return static_cast<double> (std::exp (static_cast<float> (-twoPi * cutoff / sampleRate)));
}

void PlateReverb::setSampleRate (double newSampleRate)
{
    sampleRate = newSampleRate;
    ratio = sampleRate / referenceRate;
    // Each line holds its longest delay at this rate (the largest size, and the deepest modulation on
    // the allpasses), which also covers the taps read from it; nothing longer is ever read.
    std::array<size_t, nominalLengths.size()> capacities{};
    for (size_t line = 0; line < lines.size(); ++line)
    {
        const auto isAllpass =
            line == leftAllpass1 || line == leftAllpass2 || line == rightAllpass1 || line == rightAllpass2;
        const auto longest = largestSize * nominalLengths[line] +
                             (isAllpass ? largestModulationDepth * nominalExcursion : 0.0);
        capacities[line] = static_cast<size_t> (std::ceil (longest * ratio)) + 2;
    }
    // Fresh entries are silent already: nothing writes them until the tank sounds.
    entries = LazyZeroBuffer (std::accumulate (capacities.begin(), capacities.end(), size_t{0}));
    auto* next = entries.data();
    for (size_t line = 0; line < lines.size(); ++line)
    {
        lines[line].setEntries (next, capacities[line]);
        next += capacities[line];
    }
    setSize (size);
    for (size_t t = 0; t < taps.size(); ++t)
        taps[t] = static_cast<int> (nominalTaps[t] * ratio);
    excursion = nominalExcursion * ratio;
    updateLfoIncrements();

    const auto highPass = coefficientFor (20.0);
    for (auto* filter : {&inputHighPassLeft, &inputHighPassRight, &outputHighPassLeft, &outputHighPassRight})
        filter->setCoefficient (highPass);
    const auto lowPass = coefficientFor (10000.0);
    for (auto* filter : {&inputLowPass, &dampingLeft, &dampingRight})
        filter->setCoefficient (lowPass);

    fadeStep = 1.0 / (sampleRate * 0.1);
    clearState();
}

void PlateReverb::setSize (double newSize) noexcept
{
    size = std::max (newSize, 0.0001);
    lines[leftDelay1].delay = 4453.0 * size * ratio;
    lines[leftDelay2].delay = 3720.0 * size * ratio;
    lines[rightDelay1].delay = 4217.0 * size * ratio;
    lines[rightDelay2].delay = 3163.0 * size * ratio;
    allpassBaseDelays = {672.0 * size * ratio, 1800.0 * size * ratio, 908.0 * size * ratio,
                         2656.0 * size * ratio};
}

void PlateReverb::setDecayDiffusion (double diffusion1, double diffusion2) noexcept
{
    decayDiffusion1 = diffusion1;
    decayDiffusion2 = diffusion2;
}

void PlateReverb::setDecay (double newDecay) noexcept
{
    decay = newDecay;
}

void PlateReverb::setModulation (double speed, double depth) noexcept
{
    if (speed != modSpeed)
    {
        modSpeed = speed;
        updateLfoIncrements();
    }
    modDepth = depth;
}

void PlateReverb::updateLfoIncrements() noexcept
{
    for (size_t k = 0; k < lfos.size(); ++k)
        lfos[k].increment = 4096.0 * modSpeed * lfoFrequencies[k] / sampleRate;
}

void PlateReverb::freezeOn() noexcept
{
    frozen = true;
    fadeDirection = -1.0;
    decayInUse = 1.0;
}

void PlateReverb::freezeOff() noexcept
{
    frozen = false;
    fadeDirection = 1.0;
    decayInUse = decay;
}

void PlateReverb::clear() noexcept
{
    for (auto& line : lines)
        line.clear();
    clearState();
}

void PlateReverb::clearState() noexcept
{
    for (auto& allpass : allpasses)
        allpass.last = 0.0;
    for (auto* filter : {&inputHighPassLeft, &inputHighPassRight, &outputHighPassLeft, &outputHighPassRight})
        filter->clear();
    for (auto* filter : {&inputLowPass, &dampingLeft, &dampingRight})
        filter->clear();
    feedbackIntoLeft = feedbackIntoRight = 0.0;
}

void PlateReverb::skip (int numSamples) noexcept
{
    if (!frozen)
        decayInUse = decay;
    for (auto& lfo : lfos)
        lfo.phase = std::fmod (lfo.phase + lfo.increment * numSamples, 4096.0);
    fade = std::clamp (fade + fadeDirection * fadeStep * numSamples, 0.0, 1.0);
}

void PlateReverb::process (double inLeft, double inRight, double& outLeft, double& outRight) noexcept
{
    if (!frozen)
        decayInUse = decay;

    allpasses[0].gain = -decayDiffusion1;
    allpasses[2].gain = -decayDiffusion1;
    allpasses[1].gain = decayDiffusion2;
    allpasses[3].gain = decayDiffusion2;

    const auto swing = excursion * modDepth;
    lines[leftAllpass1].delay = lfos[0].read() * swing + allpassBaseDelays[0];
    lines[leftAllpass2].delay = lfos[1].read() * swing + allpassBaseDelays[1];
    lines[rightAllpass1].delay = lfos[2].read() * swing + allpassBaseDelays[2];
    lines[rightAllpass2].delay = lfos[3].read() * swing + allpassBaseDelays[3];

    const auto x =
        inputLowPass.process (inputHighPassLeft.process (inLeft) + inputHighPassRight.process (inRight));

    const auto aLeft = allpasses[0].process (x + feedbackIntoLeft);
    const auto bLeft = lines[leftDelay1].process (aLeft);
    const auto mLeft = ((1.0 - fade) * bLeft + fade * dampingLeft.process (bLeft)) * decayInUse;
    const auto eLeft = lines[leftDelay2].process (allpasses[1].process (mLeft));

    const auto aRight = allpasses[2].process (x + feedbackIntoRight);
    const auto bRight = lines[rightDelay1].process (aRight);
    const auto mRight = ((1.0 - fade) * bRight + fade * dampingRight.process (bRight)) * decayInUse;
    const auto eRight = lines[rightDelay2].process (allpasses[3].process (mRight));

    feedbackIntoLeft = decayInUse * eRight;
    feedbackIntoRight = decayInUse * eLeft;

    const auto leftSum = aLeft + lines[leftDelay1].tap (taps[0]) + lines[leftDelay1].tap (taps[1]) -
                         lines[leftAllpass2].tap (taps[2]) + lines[leftDelay2].tap (taps[3]) -
                         lines[rightDelay1].tap (taps[4]) - lines[rightAllpass2].tap (taps[5]) -
                         lines[rightDelay2].tap (taps[6]);
    const auto rightSum = aRight + lines[rightDelay1].tap (taps[0]) + lines[rightDelay1].tap (taps[1]) -
                          lines[rightAllpass2].tap (taps[2]) + lines[rightDelay2].tap (taps[3]) -
                          lines[leftDelay1].tap (taps[4]) - lines[leftAllpass2].tap (taps[5]) -
                          lines[leftDelay2].tap (taps[6]);

    outLeft = 0.5 * outputHighPassLeft.process (leftSum);
    outRight = 0.5 * outputHighPassRight.process (rightSum);

    fade = std::clamp (fade + fadeDirection * fadeStep, 0.0, 1.0);
}
