#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Makes a component breathe while it waits for input: its opacity follows a cosine with a period
// of 100 ticks of 100 ms, starting opaque. Destroying the pulse leaves the component opaque.
class PulsingComponent : public juce::Timer
{
public:
    // The target must outlive the pulse.
    explicit PulsingComponent (juce::Component& target);
    ~PulsingComponent() override;

    void timerCallback() override;

private:
    juce::Component& target;
    float phase = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PulsingComponent)
};
