#pragma once

#include "instruments/LazyZeroBuffer.h"

#include <array>
#include <cstddef>

// A figure-of-eight plate tank: two cross-coupled halves of allpass, delay, damping, allpass and
// delay, with modulated allpasses and fourteen output taps. Lengths are nominal samples at
// 29761 Hz, scaled to the running rate. Double precision throughout.
class PlateReverb
{
public:
    PlateReverb();
    PlateReverb (const PlateReverb&) = delete;
    PlateReverb& operator= (const PlateReverb&) = delete;

    void setSampleRate (double newSampleRate);
    void setSize (double newSize) noexcept;
    void setDecayDiffusion (double diffusion1, double diffusion2) noexcept;
    void setDecay (double newDecay) noexcept;
    void setModulation (double speed, double depth) noexcept;
    void freezeOn() noexcept;
    void freezeOff() noexcept;
    void clear() noexcept;

    void process (double inLeft, double inRight, double& outLeft, double& outRight) noexcept;
    // Moves the modulation and the freeze fade on as numSamples of silence would, leaving the lines
    // as they are: for a tank that holds nothing audible any more.
    void skip (int numSamples) noexcept;

    double getSampleRate() const noexcept { return sampleRate; }
    double getDecayInUse() const noexcept { return decayInUse; }
    size_t leftDelay1Capacity() const noexcept { return lines[leftDelay1].size(); }
    int scaledTap (size_t index) const noexcept { return taps[index]; }

private:
    // A delay line with linearly interpolated fractional read, over entries the tank owns.
    class DelayLine
    {
    public:
        // Takes these entries, as they are, and writes from the first.
        void setEntries (double* entries, size_t count) noexcept;
        double process (double x) noexcept;
        double tap (int behind) const noexcept;
        void clear() noexcept;
        size_t size() const noexcept { return length; }

        double delay = 0.0;

    private:
        double* buffer = nullptr;
        size_t length = 0;
        size_t writePosition = 0;
    };

    class Allpass
    {
    public:
        explicit Allpass (DelayLine& delayLine) noexcept
            : line (delayLine)
        {
        }

        double process (double x) noexcept
        {
            const auto w = x + gain * last;
            const auto y = last - gain * w;
            last = line.process (w);
            return y;
        }

        double gain = 0.0;
        double last = 0.0;

    private:
        DelayLine& line;
    };

    class Lfo
    {
    public:
        double read() noexcept;

        const double* table = nullptr;
        double offset = 0.0;
        double increment = 0.0;
        double phase = 0.0;
    };

    class OnePoleLowPass
    {
    public:
        void setCoefficient (double a) noexcept { coefficient = a; }
        double process (double x) noexcept { return y1 = (1.0 - coefficient) * x + coefficient * y1; }
        void clear() noexcept { y1 = 0.0; }

    private:
        double coefficient = 0.0, y1 = 0.0;
    };

    class OnePoleHighPass
    {
    public:
        void setCoefficient (double a) noexcept { coefficient = a; }
        double process (double x) noexcept
        {
            const auto g = 0.5 * (1.0 + coefficient);
            const auto y = g * x - g * x1 + coefficient * y1;
            x1 = x;
            y1 = y;
            return y;
        }
        void clear() noexcept { x1 = y1 = 0.0; }

    private:
        double coefficient = 0.0, x1 = 0.0, y1 = 0.0;
    };

    enum Line : size_t
    {
        leftAllpass1,
        leftDelay1,
        leftAllpass2,
        leftDelay2,
        rightAllpass1,
        rightDelay1,
        rightAllpass2,
        rightDelay2
    };

    static constexpr double referenceRate = 29761.0;
    static constexpr std::array<double, 8> nominalLengths{672, 4453, 1800, 3720, 908, 4217, 2656, 3163};
    static constexpr std::array<double, 7> nominalTaps{266, 2974, 1913, 1996, 1990, 187, 1066};
    static constexpr std::array<double, 4> lfoFrequencies{0.1, 0.15, 0.12, 0.18};
    static constexpr double nominalExcursion = 16.0;
    // The largest size and modulation depth the instruments' controls reach: the lines hold them.
    static constexpr double largestSize = 4.0;
    static constexpr double largestModulationDepth = 16.0;

    double coefficientFor (double cutoff) const noexcept;
    void updateLfoIncrements() noexcept;
    // Everything but the lines' entries.
    void clearState() noexcept;

    double sampleRate = 44100.0;
    double ratio = 44100.0 / referenceRate;
    double size = 1.0;
    double decayDiffusion1 = 0.7;
    double decayDiffusion2 = 0.5;
    double decay = 0.9999;
    double decayInUse = 0.9999;
    double modSpeed = 1.0;
    double modDepth = 1.0;
    bool frozen = false;
    double fade = 1.0;
    double fadeDirection = 1.0;
    double fadeStep = 1.0 / (44100.0 * 0.1);
    double excursion = 16.0;

    // The lines' entries, one after the other.
    LazyZeroBuffer entries;
    std::array<DelayLine, nominalLengths.size()> lines;
    std::array<Allpass, 4> allpasses;
    std::array<double, 4> allpassBaseDelays{};
    std::array<Lfo, 4> lfos;
    std::array<int, 7> taps{};

    OnePoleHighPass inputHighPassLeft, inputHighPassRight, outputHighPassLeft, outputHighPassRight;
    OnePoleLowPass inputLowPass, dampingLeft, dampingRight;

    double feedbackIntoLeft = 0.0;
    double feedbackIntoRight = 0.0;
};
