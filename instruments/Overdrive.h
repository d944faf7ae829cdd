#pragma once

#include <juce_core/juce_core.h>

// The drive stage both instruments run before their filters: a soft clipper whose input gain rises
// steeply with the drive and whose output gain makes up for the clipping. One state serves both
// channels, so a change of drive ramps over the first channel run after it.
class Overdrive
{
public:
    static float softClip (float x) noexcept;

    // Runs the stage with drive d (0 to 1) over n samples of one channel, in place.
    void process (float* samples, int n, float d) noexcept;
    // Where a run with drive d over silence would leave the gains, without running it.
    void settle (float d) noexcept;

    float getPreGain() const noexcept { return preGain; }
    float getPostGain() const noexcept { return postGain; }

private:
    struct Gains
    {
        float pre, post;
    };
    static Gains gainsFor (float d) noexcept;

    float preGain = 0.0f;
    float postGain = 0.0f;
};
